#!/usr/bin/env bash
# One user's forged fprot.prom never blanks the fleet: a second user, made for
# the test, plants metrics files with every value node_exporter's parser
# refuses, control bytes in a target, an overlong line, a huge file and a
# link, beside the honest files a real scan leaves for another user (with a
# finding) and for root. After cadensav-metrics, a real node_exporter must
# serve every honest series, a series for each file left out and why, no
# forged value and no control byte; each file left out is in the system log
# (a socket of the test's own as /dev/log, in a mount namespace of its own).
#   forged_file_test.sh BIN_DIR
set -euo pipefail
bin=$(realpath "$1")
tests_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$tests_dir/checks.sh"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root (second users, a mount namespace)"; exit 77; }
for tool in prometheus-node-exporter curl python3 unshare; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/test installs it)"; exit 77; }
done

scratch=$(mktemp -d /tmp/cadensav-forged.XXXXXX)
chmod 755 "$scratch"
forger=cadf$$
honest=cadh$$
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
    userdel "$forger" 2>/dev/null || true
    userdel "$honest" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
for u in "$forger" "$honest"; do
    useradd --no-create-home --home-dir "$scratch/home/$u" --shell /usr/sbin/nologin --user-group "$u"
    mkdir -p "$scratch/home/$u/c"
    chown -R "$u:$u" "$scratch/home/$u"
done
as() { local u=$1; shift; setpriv --reuid="$u" --regid="$u" --clear-groups -- env HOME="$scratch/home/$u" "$@"; }

# The honest files, as real scans leave them: the honest user's drive holds
# the marker, root's does not.
mkdir -p "$scratch/prog" "$scratch/db" "$scratch/root/c" "$scratch/root/metrics"
cp "$bin/F-PROT" "$bin/fprot-engine" "$scratch/prog/"
marker="cadensav forged-file test marker"
printf 'Cadensav.Forged.Test:0:*:%s\n' "$(printf '%s' "$marker" | od -An -tx1 | tr -d ' \n')" >"$scratch/db/test.ndb"
as "$honest" sh -c 'printf "%s" "$1" >"$2/marker.txt"' sh "$marker" "$scratch/home/$honest/c"
echo "nothing here" >"$scratch/root/c/clean.txt"
status=0
(cd "$scratch/home/$honest/c" && as "$honest" DOS_DRIVES="C=$scratch/home/$honest/c" FPROT_DATABASE="$scratch/db" \
    "$scratch/prog/F-PROT" 'C:\' >/dev/null 2>&1) || status=$?
[ "$status" -eq 3 ] && pass || fail "the honest user's scan ended with $status, not 3"
status=0
(cd "$scratch/root/c" && DOS_DRIVES="C=$scratch/root/c" FPROT_DATABASE="$scratch/db" \
    XDG_CACHE_HOME="$scratch/root/cache" FPROT_METRICS_DIR="$scratch/root/metrics" \
    "$scratch/prog/F-PROT" 'C:\' >/dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] && pass || fail "root's scan ended with $status, not 0"

# The forger's files, each in a folder of its own: left out whole, with the
# reason (a first line that is fine must not be copied either) ...
cases=$scratch/home/$forger/cases
good='fprot_scan_errorlevel{target="C:\\"} 0'
forge() { as "$forger" sh -c 'mkdir -p "$1" && cat >"$1/fprot.prom"' sh "$cases/$1"; }
declare -A left_out
# forge_bad NAME REASON LINE: the fine line, then LINE, left out for REASON.
forge_bad() {
    left_out[$1]=$2
    printf '%s\n%s\n' "$good" "$3" | forge "$1"
}
range="a value out of a double's range"
forge_bad e999 "$range" 'fprot_scan_end_timestamp_seconds{target="C:\\"} 1e999'
forge_bad e308 "$range" 'fprot_scan_duration_seconds{target="C:\\"} 9e308'
forge_bad e309 "$range" 'fprot_database_timestamp_seconds{target="C:\\"} -1e309'
forge_bad digits "a count that is not a whole number from 0 to 2^53" \
    "fprot_scan_files{target=\"C:\\\\\",result=\"clean\"} $(printf '7%.0s' $(seq 401))"
forge_bad errorlevel "an errorlevel that is not a whole number from 0 to 255" 'fprot_scan_errorlevel{target="D:\\"} 256'
left_out[nul-value]="a value that is not a plain number"
printf '%s\nfprot_scan_errorlevel{target="D:\\\\"} 0\000\n' "$good" | forge nul-value
for _ in $(seq 20000); do echo "$good"; done | forge huge
left_out[huge]="larger than the front end writes it"
as "$forger" sh -c 'mkdir -p "$1" && ln -s "$2" "$1/fprot.prom"' sh "$cases/link" "$scratch/root/metrics/fprot.prom"
left_out[link]="a symbolic link"
# ... the honest scan's own file damaged since (a value changed, the file cut
# at a line end): its checksum tells, and it is left out whole too ...
honest_text=$(cat "$scratch/home/$honest/.cache/cadensav/fprot.prom")
left_out[changed]="its checksum does not match"
sed 's/^\(fprot_scan_errorlevel{target="C:\\\\"}\) 3$/\1 0/' <<<"$honest_text" | forge changed
left_out[cut]="its checksum does not match"
head -n -1 <<<"$honest_text" | forge cut
# ... and served, each control byte a '?'.
printf 'fprot_scan_errorlevel{target="C:\\\\A\033[2JB"} 3\n' | forge esc
printf 'fprot_scan_errorlevel{target="C:\\\\A\000B"} 3\n' | forge nul
printf 'fprot_scan_errorlevel{target="C:\\\\%s"} 0\n' "$(head -c 60000 /dev/zero | tr '\0' A)" | forge long

out=$scratch/textfile
mkdir "$out"
cat >"$scratch/metrics.conf" <<CONF
$scratch/home/*/.cache/cadensav/fprot.prom
$scratch/home/*/cases/*/fprot.prom
$scratch/root/metrics/fprot.prom
CONF

# The system log: a socket of the test's, read until the test's own END.
sock=$scratch/log.sock
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
s.settimeout(30)
while (d := s.recv(65536)) != b"END":
    sys.stdout.buffer.write(d + b"\n")
' "$sock" >"$scratch/syslog.txt" &
pids+=($!)
listener=$!
for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.1; done
status=0
unshare --mount --propagation private -- sh -c 'mount -t tmpfs tmpfs /dev && : >/dev/log &&
    mount --bind "$0" /dev/log && exec "$@"' "$sock" \
    "$bin/cadensav-metrics" --config "$scratch/metrics.conf" --output "$out" 2>"$scratch/errors.txt" || status=$?
[ "$status" -eq 0 ] && pass || fail "cadensav-metrics ended with $status: $(cat "$scratch/errors.txt")"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendto(b"END", sys.argv[1])' "$sock"
wait "$listener" || true

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$out" >"$scratch/exporter.log" 2>&1 &
pids+=($!)
served=""
for _ in $(seq 100); do
    served=$(curl -sf "http://127.0.0.1:$port/metrics" 2>/dev/null | tr '\0' '@') && [ -n "$served" ] && break
    sleep 0.1
done

# has LINE: node_exporter serves exactly that line.
has() { grep -qxF "$1" <<<"$served" && pass || fail "not served: $1"; }
has 'node_textfile_scrape_error 0'
grep -q "^node_textfile_mtime_seconds{file=\"$out/cadensav.prom\"} " <<<"$served" && pass ||
    fail "cadensav.prom is not served: $(grep -a textfile "$scratch/exporter.log")"
honest_file=$scratch/home/$honest/.cache/cadensav/fprot.prom
has "fprot_scan_errorlevel{file=\"$honest_file\",target=\"C:\\\\\",user=\"$honest\"} 3"
has "fprot_scan_files{file=\"$honest_file\",result=\"infected\",target=\"C:\\\\\",user=\"$honest\"} 1"
has "fprot_scan_errorlevel{file=\"$scratch/root/metrics/fprot.prom\",target=\"C:\\\\\",user=\"root\"} 0"
for name in "${!left_out[@]}"; do
    file=$cases/$name/fprot.prom
    has "cadensav_frontend_file_left_out{file=\"$file\",reason=\"${left_out[$name]}\",user=\"$forger\"} 1"
    ! grep -q "^fprot_.*file=\"$file\"" <<<"$served" && pass || fail "a series of $name was served"
    grep -qF "cadensav-metrics[" "$scratch/syslog.txt" && grep -qF "$file" "$scratch/syslog.txt" &&
        grep -F "$file" "$scratch/syslog.txt" | grep -qF "${left_out[$name]}, file left out" && pass ||
        fail "no system log entry for $name: $(cat "$scratch/syslog.txt")"
done
has "fprot_scan_errorlevel{file=\"$cases/esc/fprot.prom\",target=\"C:\\\\A?[2JB\",user=\"$forger\"} 3"
has "fprot_scan_errorlevel{file=\"$cases/nul/fprot.prom\",target=\"C:\\\\A?B\",user=\"$forger\"} 3"
[ "$(grep -c "^fprot_scan_errorlevel{file=\"$cases/long/fprot.prom\",target=\"C:\\\\\\\\AAAA" <<<"$served")" -eq 1 ] &&
    pass || fail "the overlong line's series was not served"
curl -sf "http://127.0.0.1:$port/metrics" | python3 -c '
import sys
sys.exit(any((b < 32 and b != 10) or b == 127 for b in sys.stdin.buffer.read()))' && pass ||
    fail "a control byte was served"

report forged_file
