#!/usr/bin/env bash
# cadensav-metrics run by root over files that a second user, made for the
# test, owns or has planted: every log in the user's home is read as that user
# would, never through a link, never another owner's file, never a FIFO that
# would block; what it cannot read shows as its state and stops nothing.
#   owner_reads_test.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
tests_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$tests_dir/checks.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root (a second user and other owners' files)"; exit 77; }

scratch=$(mktemp -d /tmp/cadensav-metrics.XXXXXX)
chmod 755 "$scratch"
user=cadm$$
cleanup() {
    [ -z "${racer:-}" ] || kill "$racer" 2>/dev/null || true
    userdel "$user" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
home=$scratch/home/$user
useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user"
as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"; }

# A log the scheduler stamps after a clean scan at the given moment (UTC).
stamp() {
    local folder=$1 when=$2
    mkdir -p "$folder"
    printf '#!/bin/sh\nexit 0\n' >"$folder/F-PROT"
    chmod 755 "$folder/F-PROT"
    # The clock library comes first in a sanitizer build too, which then must
    # not insist on its own runtime being first.
    (cd "$folder" && TZ=UTC FAKETIME="@$when" LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        DOS_DRIVES="C=$folder" "$bin/cadensav" 'C:\F-PROT' /D-0 </dev/null >/dev/null 2>&1)
    rm "$folder/F-PROT"
}
stamp "$scratch/rec/own" "2026-06-01 10:15:00"      # 1780308900
stamp "$scratch/rec/secret" "2025-01-01 00:00:00"   # 1735689600
own=$scratch/rec/own/F-PROT.!LG
secret=$scratch/rec/secret/F-PROT.!LG
[ -s "$own" ] && [ -s "$secret" ] && pass || fail "the scheduler stamped no log to start from"
chmod 600 "$secret"

# The user's home, every file in it made by the user.
mkdir -p "$home/.cache/cadensav" "$home/bad" "$scratch/var" "$scratch/rootdir"
chown -R "$user:$user" "$home"
chmod 700 "$home"
as_user cp "$own" "$home/ok.!LG"
as_user cp "$own" "$home/closed.!LG"
as_user chmod 000 "$home/closed.!LG"
as_user ln -s "$secret" "$home/link.!LG"
as_user mkfifo "$home/fifo.!LG"
as_user head -c 19 "$own" >"$home/short.!LG"
chown "$user:" "$home/short.!LG"
cp "$own" "$home/other.!LG" && chown nobody: "$home/other.!LG"
# Two names that show as one once their control bytes are '?'.
as_user sh -c 'echo x >"$1/a$(printf "\001").!LG" && echo x >"$1/a$(printf "\002").!LG"' sh "$home"
cp "$secret" "$scratch/rootdir/F-PROT.!LG"
as_user ln -s "$scratch/rootdir" "$home/sub"
cp "$own" "$scratch/var/F-PROT.!LG"
cp "$own" "$scratch/var/users.!LG" && chown "$user:" "$scratch/var/users.!LG"
cat >"$scratch/front.prom" <<'FRONT'
# TYPE fprot_scan_errorlevel gauge
fprot_scan_errorlevel{target="C:\\"} 3
fprot_scan_files{target="C:\\",result="infected"} 1
FRONT
printf '%s\n' 'fprot_scan_errorlevel{target="C:\\",user="root"} 0' >"$scratch/forged.prom"
as_user cp "$scratch/front.prom" "$home/.cache/cadensav/fprot.prom"
as_user cp "$scratch/forged.prom" "$home/bad/fprot.prom"

out=$scratch/out
mkdir "$out"
cat >"$scratch/metrics.conf" <<CONF
# the user's logs, a log behind a linked folder, one not there
$scratch/home/*/*.!LG
$scratch/home/*/sub/F-PROT.!LG
$scratch/home/*/none.!LG
$scratch/var/*.!LG
$scratch/home/*/.cache/cadensav/fprot.prom
$scratch/home/*/bad/fprot.prom
CONF

run_metrics() {
    status=0
    errors=$(TZ=UTC timeout 20 "$bin/cadensav-metrics" --config "$scratch/metrics.conf" --output "$out" 2>&1) || status=$?
    prom=$(cat "$out/cadensav.prom" 2>/dev/null || true)
}
run_metrics
[ "$status" -eq 0 ] && pass || fail "cadensav-metrics ended with $status: $errors"

# state LOG USER STATE: the one state that holds for the log is STATE.
state() {
    local log=$1 owner=$2 want=$3 s value
    for s in ok missing unreadable damaged; do
        value=$([ "$s" = "$want" ] && echo 1 || echo 0)
        grep -qxF "cadensav_log_state{log=\"$log\",user=\"$owner\",state=\"$s\"} $value" <<<"$prom" ||
            { fail "$log: not state $want for $owner"; return; }
    done
    pass
}
state "$home/ok.!LG" "$user" ok
state "$home/closed.!LG" "$user" unreadable     # read as the user, not as root
state "$home/link.!LG" "$user" unreadable       # a link, never followed
state "$home/fifo.!LG" "$user" unreadable       # not a regular file, and no hang
state "$home/other.!LG" "$user" unreadable      # another owner's file in the user's home
state "$home/short.!LG" "$user" damaged
state "$home/sub/F-PROT.!LG" "$user" unreadable # behind a linked folder
state "$home/none.!LG" "$user" missing
state "$home/a?.!LG" "$user" damaged            # one of the two names that show as one
[ "$(grep -c "^cadensav_log_state{log=\"$home/a?.!LG\"" <<<"$prom")" -eq 4 ] && pass ||
    fail "the two names that show as one gave a series twice: $prom"
state "$scratch/var/F-PROT.!LG" root ok
state "$scratch/var/users.!LG" root unreadable  # outside every home: root's or nothing

stamps=$(grep '^cadensav_last_clean_scan_timestamp_seconds{' <<<"$prom" || true)
[ "$stamps" = "cadensav_last_clean_scan_timestamp_seconds{log=\"$home/ok.!LG\",user=\"$user\"} 1780308900
cadensav_last_clean_scan_timestamp_seconds{log=\"$scratch/var/F-PROT.!LG\",user=\"root\"} 1780308900" ] && pass ||
    fail "the moments are not those of the two readable logs: $stamps"
! grep -q 1735689600 <<<"$prom" && pass || fail "the moment of root's secret log was read through a link"

# The user's front-end file is copied with its owner; the one that names a
# user of its own is left out whole.
front="$home/.cache/cadensav/fprot.prom"
grep -qxF "fprot_scan_errorlevel{target=\"C:\\\\\",user=\"$user\",file=\"$front\"} 3" <<<"$prom" &&
    grep -qxF "fprot_scan_files{target=\"C:\\\\\",result=\"infected\",user=\"$user\",file=\"$front\"} 1" <<<"$prom" &&
    pass || fail "the user's front-end series were not copied with the user: $prom"
! grep -q '^fprot_.*/bad/fprot.prom\|user="root",file' <<<"$prom" && pass || fail "a forged user label was copied"
grep -qxF "cadensav_frontend_file_left_out{file=\"$home/bad/fprot.prom\",user=\"$user\",reason=\"a label the metric does not have\"} 1" <<<"$prom" &&
    pass || fail "no series says the forged file was left out: $prom"
for reason in "$home/link.!LG: a symbolic link" "$home/other.!LG: owned by another user" \
              "$home/fifo.!LG: not a regular file" "$home/sub/F-PROT.!LG: a symbolic link" \
              "$home/bad/fprot.prom:1: a label the metric does not have" \
              "$home/a?.!LG: a name that shows as another's, left out"; do
    grep -qF "$reason" <<<"$errors" && pass || fail "no error '$reason' on standard error: $errors"
done
if command -v promtool >/dev/null; then
    promtool check metrics <<<"$prom" >/dev/null 2>&1 && pass || fail "promtool refuses the output: $(promtool check metrics <<<"$prom" 2>&1)"
fi
[ "$(stat -c %a "$out/cadensav.prom")" = 644 ] && pass || fail "cadensav.prom is not mode 644"
[ -z "$(find "$out" -name '.*')" ] && pass || fail "a temporary file was left in the output folder"

# A race: the user swaps race.!LG between a log of its own and a link to
# root's secret log, as fast as it can, while root reads it a bounded number
# of times; each read sees the user's own moment or a link, never the secret.
as_user cp "$own" "$home/own.copy"
# Bounded, so that it ends by itself whatever happens to the test.
setpriv --reuid="$user" --regid="$user" --clear-groups -- sh -c "cd '$home' &&
    for i in \$(seq 200000); do cp own.copy r.tmp && mv -f r.tmp race.!LG; ln -sf '$secret' race.!LG; done" \
    >/dev/null 2>&1 </dev/null &
racer=$!
seen=""
for _ in $(seq 40); do
    run_metrics
    for s in ok unreadable missing; do
        grep -qxF "cadensav_log_state{log=\"$home/race.!LG\",user=\"$user\",state=\"$s\"} 1" <<<"$prom" && seen+=" $s"
    done
    grep -q 1735689600 <<<"$prom" && { fail "the secret moment was read in the race"; break; }
done
kill "$racer" && wait "$racer" 2>/dev/null || true
racer=""
[[ "$seen" == *ok* && "$seen" == *unreadable* ]] && pass || fail "the race did not show both states (seen:$seen)"

report owner_reads
