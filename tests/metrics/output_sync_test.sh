#!/usr/bin/env bash
# cadensav-metrics's output written anew: its folder is put on the disk after
# the rename (the test build's SUITE_FAULTS makes the second fsync, the
# folder's, fail: the new file stands, and the run says it is not done).
#   output_sync_test.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
tests_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$tests_dir/checks.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-metrics-sync.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/empty.conf"
mkdir "$scratch/out"
run() { "$bin/cadensav-metrics" --config "$scratch/empty.conf" --output "$scratch/out" 2>"$scratch/stderr"; }

status=0
SUITE_FAULTS=fsync:2 run || status=$?
[ "$status" -eq 1 ] && pass || fail "a folder sync that failed ended with $status, not 1"
grep -qx "cadensav-metrics: $scratch/out/cadensav.prom (its folder): Input/output error" "$scratch/stderr" && pass ||
    fail "the failed folder sync was not said: $(cat "$scratch/stderr")"
[ "$(ls -A "$scratch/out")" = cadensav.prom ] && pass || fail "the new file does not stand alone: $(ls -A "$scratch/out")"

status=0
run || status=$?
[ "$status" -eq 0 ] && [ ! -s "$scratch/stderr" ] && pass || fail "a plain run ended with $status: $(cat "$scratch/stderr")"
report output_sync
