#!/usr/bin/env bash
# cadensav-metrics's command line: --help prints the usage on standard output
# and ends with 0, touching nothing; a wrong command line prints it on
# standard error and ends with 2.
#   command_line_test.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
tests_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$tests_dir/checks.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-metrics-words.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# words | status | what goes to standard output | what goes to standard error
cases=(
    "--help|0|usage|"
    "--output $scratch/out --help|0|usage|"
    "--hepl|2||usage"
    "--help --hepl|2||usage"
    "--output|2||usage"
)
for c in "${cases[@]}"; do
    IFS='|' read -r words want_status want_out want_err <<<"$c"
    status=0
    # shellcheck disable=SC2086 # the words are split as typed
    "$bin/cadensav-metrics" $words >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    [ "$status" -eq "$want_status" ] && pass || fail "cadensav-metrics $words ended with $status, not $want_status"
    for stream in out err; do
        want=want_$stream
        if [ "${!want}" = usage ]; then
            head -n 1 "$scratch/std$stream" | grep -q '^usage: cadensav-metrics .*\[--help\]$' && pass ||
                fail "cadensav-metrics $words: no usage on std$stream: $(cat "$scratch/std$stream")"
        else
            [ ! -s "$scratch/std$stream" ] && pass ||
                fail "cadensav-metrics $words wrote to std$stream: $(cat "$scratch/std$stream")"
        fi
    done
done
[ ! -e "$scratch/out" ] && pass || fail "--help wrote an output"

report "cadensav-metrics command line"
