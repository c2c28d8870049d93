#!/usr/bin/env bash
# Unpacks the Windows zip into a scratch folder and checks what a Windows user
# gets: the files, the programs whole, text with CRLF line ends, the README's
# copy of the logon script, the version in the zip's name, and the shipped
# SCANLOGN.BAT run by Wine's cmd with the checkout program standing in for the
# scanner: each IF ERRORLEVEL branch for its errorlevels, the clean scan's
# log, and "not due" on a second run.
#   zip_test.sh ZIP [BIN_DIR]
# With BIN_DIR (the cross build's bin/), the zipped programs must be its files
# byte for byte. WINEPREFIX, when set, names a prefix whose server is running;
# unset, the test makes a scratch prefix and stops its server at the end.
set -euo pipefail
if (($# < 1 || $# > 2)); then
    echo "usage: $0 ZIP [BIN_DIR]" >&2
    exit 2
fi
zip=$(realpath -m "$1")
bin_dir=${2:+$(realpath -m "$2")}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../checks.sh"
source "$here/../zip_checks.sh"

[ -f "$zip" ] || { echo "FAIL: no zip at $1"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-zip.XXXXXX")
own_prefix=""
cleanup() {
    [ -z "$own_prefix" ] || bash "$here/wine_prefix.sh" stop "$own_prefix"
    rm -rf "$scratch"
}
trap cleanup EXIT
export WINEDEBUG=-all

# A scratch prefix of the test's own, made as the test runner's is, its
# server kept running for the test.
make_own_prefix() {
    own_prefix=$scratch/prefix
    bash "$here/wine_prefix.sh" start "$own_prefix"
    export WINEPREFIX=$own_prefix
}

# Wine with its address randomization off (see wine_host.cpp): Debian's Wine
# has no preloader, and its heap may otherwise lie where Wine must map its own.
wine=(setarch --addr-no-randomize wine)

# The Windows path of a Unix one: the Unix root is drive Z:.
windows_path() {
    local path=$1
    printf 'Z:%s' "${path//\//\\}"
}

# Runs a command, keeping its status and what it wrote (both streams, the
# carriage returns of Windows line ends dropped). A run that hangs fails.
# The output goes to a file, not a pipe: the Wine services a program's start
# may launch inherit its streams and outlive it, and a pipe would wait for them.
run() {
    status=0
    timeout 60 "$@" >"$scratch/output" 2>&1 || status=$?
    output=$(tr -d '\r' <"$scratch/output")
}

unpacked=$scratch/unpacked
unpack_zip "$zip" "$unpacked"

# The files (folders aside): exactly these, the checkout program in a folder
# of its own (beside CADENSAV.EXE it would take the scanner's place).
expected_entries=$'CADENSAV.EXE\nCADNQ.EXE\nCHECKOUT/DRYRUNNR.EXE\nREADME.TXT\nSCANLOGN.BAT'
expect_zip_entries "$zip" "$expected_entries"
expect_programs_as_built "$unpacked" "$bin_dir" CADENSAV.EXE CADNQ.EXE CHECKOUT/DRYRUNNR.EXE
expect_crlf_texts "$unpacked" README.TXT SCANLOGN.BAT
expect_readme_shows "$unpacked" SCANLOGN.BAT
# The runs below need the programs and the logon script.
require_files "$unpacked" CADENSAV.EXE CADNQ.EXE CHECKOUT/DRYRUNNR.EXE SCANLOGN.BAT

[ -n "${WINEPREFIX:-}" ] || make_own_prefix

# The version in the zip's name is the one the scheduler's banner gives; its
# help screen ends with 0 (205 would be a failed self-check).
zip_version=$(basename "$zip" | sed -n 's/^cadensav-\(.*\)-win64\.zip$/\1/p')
cd "$unpacked"
run "${wine[@]}" "$(windows_path "$unpacked/CADENSAV.EXE")" /H </dev/null
banner_version=$(printf '%s\n' "$output" | sed -n 's/^CADENSAV  Version \(.*\)$/\1/p')
[ "$status" -eq 0 ] && pass || fail "CADENSAV.EXE /H from the zip ended with $status"
[ -n "$zip_version" ] && [ "$zip_version" = "$banner_version" ] && pass ||
    fail "the zip's name gives version '$zip_version', the scheduler says '$banner_version'"

# The logon runs at a fixed clock, so that "the same day" stays the same day
# however close to midnight the test runs. The clock library would show Wine
# its own files' times shifted, and Wine would then update its prefix.
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
if [ -f "$faketime_library" ]; then
    export LD_PRELOAD=$faketime_library FAKETIME="@2026-06-01 10:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        NO_FAKE_STAT=1 TZ=UTC
fi

# The logon setting: the programs in a folder of their own with the checkout
# program beside the scheduler; the logon starts in another folder.
programs=$scratch/CADENSAV
logon=$scratch/logon
mkdir -p "$programs" "$logon"
cp "$unpacked/CADENSAV.EXE" "$unpacked/CADNQ.EXE" "$unpacked/SCANLOGN.BAT" "$unpacked/CHECKOUT/DRYRUNNR.EXE" "$programs/"
log=$programs/DRYRUNNR.!LG

# Runs FOLDER's SCANLOGN.BAT under Wine's cmd from the logon folder; the
# checkout program reads ANSWER, the scan's result.
run_logon_script() {
    local folder=$1 answer=$2
    cd "$logon"
    run "${wine[@]}" cmd /c "$(windows_path "$folder/SCANLOGN.BAT")" <<<"$answer"
}

# The first line of each branch SCANLOGN.BAT took, one a line.
branch_lines() {
    printf '%s\n' "$output" | grep -E '^(The virus scan did not end clean|CADENSAV\.EXE has been modified|The virus scan could not be run)' || true
}

# The branch line an errorlevel must lead to.
expected_branch_line() {
    case $1 in
        not-clean) echo "The virus scan did not end clean (errorlevel $2)." ;;
        modified) echo "CADENSAV.EXE has been modified (errorlevel 205): it may be infected." ;;
        not-run) echo "The virus scan could not be run (errorlevel $2)." ;;
    esac
}

# Results that did not end clean, at the edges of each IF ERRORLEVEL step:
# 1-199 and 206-255 are the scan's, 200-204 the scheduler's own failures,
# 205 its modified file (here the checkout program's answer stands for each).
for case in "1 not-clean" "2 not-clean" "8 not-clean" "199 not-clean" "200 not-run" "204 not-run" \
    "205 modified" "206 not-clean" "255 not-clean"; do
    read -r answer branch <<<"$case"
    run_logon_script "$programs" "$answer"
    expected=$(expected_branch_line "$branch" "$answer")
    taken=$(branch_lines)
    [ "$taken" = "$expected" ] && pass ||
        fail "scan result $answer: SCANLOGN.BAT wrote '${taken//$'\n'/ | }', not '$expected' (cmd ended with $status): $output"
done
[ ! -e "$log" ] && pass || fail "a scan that did not end clean stamped $log"

# A modified CADENSAV.EXE (a byte added) ends with 205 before any scan.
doctored=$scratch/DOCTORED
cp -r "$programs" "$doctored"
printf 'X' >>"$doctored/CADENSAV.EXE"
run_logon_script "$doctored" 0
taken=$(branch_lines)
expected=$(expected_branch_line modified)
[ "$taken" = "$expected" ] && pass || fail "a modified CADENSAV.EXE: SCANLOGN.BAT wrote '$taken', not '$expected': $output"

# A clean scan: no branch, the log stamped in the programs' folder (the
# current one while the script runs), not in the folder the logon started in.
run_logon_script "$programs" 0
taken=$(branch_lines)
[ -z "$taken" ] && [[ "$output" == *"F-PROT found no viruses."* ]] && pass ||
    fail "a clean scan: SCANLOGN.BAT wrote '$taken' (cmd ended with $status): $output"
[ "$(stat -c %s "$log" 2>/dev/null)" = 20 ] && pass || fail "the clean scan left no 20-byte log at $log"
[ ! -e "$logon/DRYRUNNR.!LG" ] && pass || fail "the clean scan's log went into the folder the logon started in"

# The same day again: not due, nothing run, the log as it was.
cp "$log" "$scratch/log-after-scan" 2>/dev/null || true
run_logon_script "$programs" 0
taken=$(branch_lines)
[ -z "$taken" ] && [[ "$output" == *"Date Parameter not exceeded."* ]] && pass ||
    fail "a second logon the same day: not 'not due' (branch '$taken', cmd ended with $status): $output"
[[ "$output" != *"DRYRUNNR  checkout program"* ]] && pass || fail "a second logon the same day ran the scanner: $output"
cmp -s "$log" "$scratch/log-after-scan" && pass || fail "a second logon the same day changed the log"

# The quick checker from the zip on the clean scan's log: no scan needed (0);
# and without a log: a scan needed (1).
cd "$programs"
for case in "DRYRUNNR.!LG 0" "NONE.!LG 1"; do
    read -r log_name expected_status <<<"$case"
    run "${wine[@]}" "$(windows_path "$programs/CADNQ.EXE")" "$log_name" /D-1 </dev/null
    [ "$status" -eq "$expected_status" ] && pass ||
        fail "CADNQ $log_name /D-1 ended with $status, not $expected_status: $output"
done

report zip
