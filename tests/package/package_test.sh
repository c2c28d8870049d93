#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and runs the programs from
# there: the packaged files whole, the quick checker, the scheduler's help,
# the example's scanner path, a clean run with the checkout program, and
# every documented example marked runnable (tests/docs/).
#   package_test.sh PACKAGE.deb [BIN_DIR]
# With BIN_DIR (the package's build tree's bin/), the packaged programs must
# be its files byte for byte: a stripped program ends every run with 205.
set -euo pipefail
if (($# < 1 || $# > 2)); then
    echo "usage: $0 PACKAGE.deb [BIN_DIR]" >&2
    exit 2
fi
deb=$(realpath -m "$1")
bin_dir=${2:+$(realpath -m "$2")}
tests_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$tests_dir/checks.sh"

[ -f "$deb" ] || { echo "FAIL: no package at $1"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
doc=$root/usr/share/doc/cadensav

# Runs a command, keeping its status and what it wrote (both streams).
run() {
    status=0
    output=$("$@" 2>&1) || status=$?
}

# The files: each program as built, each command with its manual page,
# compressed (the front end's engine process is no command).
for program in cadensav cadnq dryrunnr F-PROT fprot-engine; do
    if [ ! -x "$bin/$program" ]; then
        fail "usr/bin/$program is missing or not executable"
    elif [ -n "$bin_dir" ] && ! cmp -s "$bin_dir/$program" "$bin/$program"; then
        fail "usr/bin/$program is not $bin_dir/$program as built"
    else
        pass
    fi
done
[ -x "$root/usr/sbin/cadensav-metrics" ] && pass || fail "usr/sbin/cadensav-metrics is missing or not executable"
for program in cadensav cadnq dryrunnr F-PROT; do
    gzip -t "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null && pass || fail "no compressed manual page $program.1.gz"
done
gzip -t "$root/usr/share/man/man8/cadensav-metrics.8.gz" 2>/dev/null && pass || fail "no compressed manual page cadensav-metrics.8.gz"
uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz')
[ -z "$uncompressed" ] && pass || fail "manual pages left uncompressed: $uncompressed"
for file in copyright changelog.gz examples/profile examples/cadensav.rules.yml; do
    [ -s "$doc/$file" ] && pass || fail "usr/share/doc/cadensav/$file is missing"
done

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = cadensav ] && pass || fail "the package is not named cadensav"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libc6* ]] && pass || fail "Depends names no libc6: $(dpkg-deb -f "$deb" Depends)"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libclamav* ]] && pass || fail "Depends names no libclamav: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = clamav-freshclam ] && pass || fail "Recommends is not clamav-freshclam"
[ "$(dpkg-deb -f "$deb" Suggests)" = clamav-daemon ] && pass || fail "Suggests is not clamav-daemon"

# The systemd units as installed, checked by systemd against the unpacked
# tree with the host's own units beside them (the targets they name). A
# warning still ends with 0: any word from the tool fails the check.
units=(cadensav-metrics.service cadensav-metrics.timer cadensav-scan.service cadensav-scan.timer)
for unit in "${units[@]}"; do
    [ -f "$root/lib/systemd/system/$unit" ] && pass || fail "lib/systemd/system/$unit is missing"
done
cp -rn /lib/systemd/system/. "$root/lib/systemd/system/"
run systemd-analyze verify --man=no --root="$root" "${units[@]}"
[ "$status" -eq 0 ] && [ -z "$output" ] && pass || fail "systemd-analyze verify (ended with $status): $output"
scan_unit=$root/lib/systemd/system/cadensav-scan.service
for setting in Persistent=true RandomizedDelaySec= ; do
    grep -q "^$setting" "$root/lib/systemd/system/cadensav-scan.timer" && pass || fail "cadensav-scan.timer has no $setting"
done
for setting in IOSchedulingClass=idle CPUSchedulingPolicy=idle TimeoutStartSec=12h \
               Environment=FPROT_METRICS_DIR=/var/lib/cadensav WorkingDirectory=/var/lib/cadensav; do
    grep -qx "$setting" "$scan_unit" && pass || fail "cadensav-scan.service has no $setting"
done
# Each of the front end's settings the scan sets is one F-PROT(1) documents.
front_end_page=$(zcat "$root/usr/share/man/man1/F-PROT.1.gz")
for setting in $(sed -n 's/^Environment=\(FPROT_[A-Z_]*\)=.*/\1/p' "$scan_unit"); do
    grep -qw "$setting" <<<"$front_end_page" && pass || fail "cadensav-scan.service sets $setting, which F-PROT(1) does not know"
done
grep -q '^ConditionPathIsDirectory=/var/lib/prometheus/node-exporter$' "$root/lib/systemd/system/cadensav-metrics.timer" &&
    pass || fail "cadensav-metrics.timer is not bound to node_exporter's textfile folder"
control=$scratch/control
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
    [ -x "$control/$script" ] && sh -n "$control/$script" && pass || fail "the $script script is missing or not shell"
done
grep -q "deb-systemd-helper enable 'cadensav-metrics.timer'" "$control/postinst" && pass || fail "postinst does not enable the metrics timer"
! grep -q "deb-systemd-invoke start 'cadensav-scan" "$control/postinst" && pass || fail "postinst starts the scan timer"

# The scheduler's help screen ends with 0 (205 would be a failed self-check),
# and its banner gives the package's version.
home=$scratch/home/ann
mkdir -p "$home"
cd "$home"
run env DOS_DRIVES="C=$home" "$bin/cadensav" /H </dev/null
[ "$status" -eq 0 ] && pass || fail "cadensav /H ended with $status"
[[ "$output" == *"CADENSAV program HELP"* ]] && pass || fail "cadensav /H showed no help screen"
version=$(dpkg-deb -f "$deb" Version)
banner_version=$(printf '%s\n' "$output" | sed -n 's/^CADENSAV  Version \(.*\)$/\1/p')
[ "$version" = "$banner_version" ] && pass || fail "package version '$version', the scheduler says '$banner_version'"

# The quick checker on a log that is not there: a scan is due.
run env DOS_DRIVES="C=$home" "$bin/cadnq" 'C:\NONE.!LG' /D-1
[ "$status" -eq 1 ] && pass || fail "cadnq on a missing log ended with $status, not 1"
[[ "$output" == *"Log File not found."* ]] && pass || fail "cadnq did not say the log is missing: $output"

# The example's command line as shipped: its scanner path (the program folder
# as a drive of its own) must reach the packaged F-PROT front end, and with a
# signature file of the test's in place of freshclam's database the scan ends
# clean and stamps the log in the home folder. Read by sh off a terminal, the
# fragment only sets the drives.
example=$doc/examples/profile
drives=$(HOME=$home sh -c '. "$1" && printf %s "$DOS_DRIVES"' sh "$example" </dev/null) &&
    [ "$drives" = "C=$home" ] && pass || fail "the example set DOS_DRIVES to '${drives:-}', not C=$home"
words=$(sed -n "s/^ *(cd && cadensav \(.*\))$/\1/p" "$example")
if [ -z "$words" ]; then
    fail "no cadensav line in the example"
else
    eval "set -- $words"
    mkdir -p "$scratch/db"
    printf 'Cadensav.Package.Test:0:*:%s\n' "$(printf 'cadensav package' | od -An -tx1 | tr -d ' \n')" >"$scratch/db/test.ndb"
    run env DOS_DRIVES="$drives" FPROT_DATABASE="$scratch/db" "$bin/cadensav" "$@" </dev/null
    [[ "$output" == *"F-PROT: scanning with ClamAV's engine, database $scratch/db: 1 signature."* ]] && pass ||
        fail "the example's cadensav $words did not start the packaged F-PROT (ended with $status): $output"
    [ "$status" -eq 0 ] && [ -f "$home/F-PROT.!LG" ] && pass ||
        fail "the example's scan ended with $status, not 0 with ~/F-PROT.!LG stamped: $output"
fi

# The checkout program beside the scheduler takes the scanner's place; a
# clean run ends with 0 and writes the checkout program's log, after which
# no scan is due.
drive=$scratch/c
mkdir -p "$drive"
cp "$bin/dryrunnr" "$bin/DRYRUNNR.EXE"
cd "$drive"
status=0
output=$(echo 0 | DOS_DRIVES="C=$drive" "$bin/cadensav" 'C:\FPROT' /D-0 2>&1) || status=$?
[ "$status" -eq 0 ] && pass || fail "the run with the checkout program ended with $status: $output"
[ -f "$drive/DRYRUNNR.!LG" ] && pass || fail "the run with the checkout program wrote no DRYRUNNR.!LG"
run env DOS_DRIVES="C=$drive" "$bin/cadnq" 'DRYRUNNR.!LG' /D-1
[ "$status" -eq 0 ] && pass || fail "cadnq after the clean run ended with $status, not 0 (no scan due)"

# The README's and the manual pages' runnable examples, against this package.
cd "$scratch"
run bash "$tests_dir/docs/documented_lines_test.sh" "$tests_dir/.." "$deb"
[ "$status" -eq 0 ] && pass || fail "the documented examples against the package (ended with $status):"$'\n'"$output"

report package
