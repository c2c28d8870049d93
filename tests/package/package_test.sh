#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and runs the programs from
# there: the packaged files whole, the quick checker, the scheduler's help,
# the example's scanner path, and a clean run with the checkout program.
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
source "$(dirname "$0")/../checks.sh"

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

# The files: each program with its manual page, compressed, and the front
# end's engine process beside them.
[ -x "$bin/fprot-engine" ] && pass || fail "usr/bin/fprot-engine is missing or not executable"
for program in cadensav cadnq dryrunnr F-PROT; do
    if [ ! -x "$bin/$program" ]; then
        fail "usr/bin/$program is missing or not executable"
    elif [ -n "$bin_dir" ] && ! cmp -s "$bin_dir/$program" "$bin/$program"; then
        fail "usr/bin/$program is not $bin_dir/$program as built"
    else
        pass
    fi
    gzip -t "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null && pass || fail "no compressed manual page $program.1.gz"
done
uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz')
[ -z "$uncompressed" ] && pass || fail "manual pages left uncompressed: $uncompressed"
for file in copyright changelog.gz examples/profile; do
    [ -s "$doc/$file" ] && pass || fail "usr/share/doc/cadensav/$file is missing"
done

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = cadensav ] && pass || fail "the package is not named cadensav"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libc6* ]] && pass || fail "Depends names no libc6: $(dpkg-deb -f "$deb" Depends)"
# The engine's library comes through shlibdeps; ClamAV's programs are not needed.
[[ "$(dpkg-deb -f "$deb" Depends)" == *libclamav* ]] && pass || fail "Depends names no libclamav: $(dpkg-deb -f "$deb" Depends)"
[ -z "$(dpkg-deb -f "$deb" Recommends)" ] && pass || fail "Recommends $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = clamav-daemon ] && pass || fail "Suggests is not clamav-daemon"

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
# as a drive of its own) must reach the packaged F-PROT front end. Whether
# ClamAV then scans depends on its database; the front end has answered.
# Read by sh off a terminal, the fragment only sets the drives.
example=$doc/examples/profile
drives=$(HOME=$home sh -c '. "$1" && printf %s "$DOS_DRIVES"' sh "$example" </dev/null) &&
    [ "$drives" = "C=$home" ] && pass || fail "the example set DOS_DRIVES to '${drives:-}', not C=$home"
words=$(sed -n "s/^ *(cd && cadensav \(.*\))$/\1/p" "$example")
if [ -z "$words" ]; then
    fail "no cadensav line in the example"
else
    eval "set -- $words"
    run env DOS_DRIVES="$drives" "$bin/cadensav" "$@" </dev/null
    [[ "$output" == *"F-PROT: scanning with ClamAV's engine"* ]] && pass ||
        fail "the example's cadensav $words did not start the packaged F-PROT (ended with $status): $output"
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

report package
