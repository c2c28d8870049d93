#!/usr/bin/env bash
# Unpacks the MS-DOS zip into a scratch folder and checks what a DOS user
# gets: the files, the programs whole, text with CRLF line ends, the README's
# copy of AUTOEXEC.BAT, the version in the zip's name, and the shipped
# AUTOEXEC.BAT run in DOSBox with the checkout program standing in for the
# scanner (its answers put in the BIOS key buffer by the test tool): each
# IF ERRORLEVEL branch for its errorlevels, the clean scan's log, and
# "not due" on a second run.
#   zip_test.sh ZIP BIN_DIR
# BIN_DIR is the MS-DOS build's bin/: the zipped programs must be its files
# byte for byte, and its DOSTEST.EXE runs the cases.
set -euo pipefail
if (($# != 2)); then
    echo "usage: $0 ZIP BIN_DIR" >&2
    exit 2
fi
zip=$(realpath -m "$1")
bin_dir=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../checks.sh"
source "$here/../zip_checks.sh"

[ -f "$zip" ] || { echo "FAIL: no zip at $1"; exit 1; }
[ -x /usr/bin/dosbox ] || { echo "FAIL: no DOSBox (/usr/bin/dosbox)"; exit 1; }
[ -f "$bin_dir/DOSTEST.EXE" ] || { echo "FAIL: no $bin_dir/DOSTEST.EXE (scripts/build-dos makes it)"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-doszip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

unpacked=$scratch/unpacked
unpack_zip "$zip" "$unpacked"

# The files (folders aside): exactly these, the checkout program in a folder
# of its own (beside CADENSAV.EXE it would take the scanner's place).
expected_entries=$'AUTOEXEC.BAT\nCADENSAV.EXE\nCADNQ.EXE\nCHECKOUT/DRYRUNNR.EXE\nREADME.TXT'
expect_zip_entries "$zip" "$expected_entries"
expect_programs_as_built "$unpacked" "$bin_dir" CADENSAV.EXE CADNQ.EXE CHECKOUT/DRYRUNNR.EXE
expect_crlf_texts "$unpacked" README.TXT AUTOEXEC.BAT
expect_readme_shows "$unpacked" AUTOEXEC.BAT
require_files "$unpacked" CADENSAV.EXE CADNQ.EXE CHECKOUT/DRYRUNNR.EXE AUTOEXEC.BAT

# Drive C: as AUTOEXEC.BAT expects it: the programs and the example in
# C:\CADENSAV, the checkout program as the scanner C:\F-PROT\F-PROT.EXE.
drive=$scratch/c
mkdir -p "$drive/CADENSAV" "$drive/F-PROT"
cp "$unpacked/CADENSAV.EXE" "$unpacked/CADNQ.EXE" "$unpacked/AUTOEXEC.BAT" "$drive/CADENSAV/"
cp "$unpacked/CHECKOUT/DRYRUNNR.EXE" "$drive/F-PROT/F-PROT.EXE"
cp "$bin_dir/DOSTEST.EXE" "$drive/"
log=$drive/CADENSAV/F-PROT.!LG
printf '[sdl]\noutput=surface\n[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n' \
    >"$scratch/dosbox.conf"

# BIOS key words for an answer typed at the checkout program and Enter, then
# a key for the alarm panel's pause.
keys_for() {
    local answer=$1 keys="" digit
    local -a words=(0B30 0231 0332 0433 0534 0635 0736 0837 0938 0A39)
    for ((i = 0; i < ${#answer}; i++)); do
        digit=${answer:i:1}
        keys+="${words[digit]},"
    done
    echo "K=${keys}1C0D,2D78"
}

# The DOS clock at a fixed moment, so that "the same day" stays the same day
# however close to midnight the test runs: DOSBox sets it from the host's
# clock as it starts, and the clock library sets that.
clock=()
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$faketime_library" ] &&
    clock=(LD_PRELOAD="$faketime_library" FAKETIME="@2026-06-01 10:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC)

# Runs the batch lines given in one DOSBox (a hang ends by the timeout).
run_dosbox() {
    { echo "@ECHO OFF"; printf '%s\n' "$@"; echo "EXIT"; } | sed 's/$/\r/' >"$drive/RUN.BAT"
    env "${clock[@]}" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$scratch timeout 120 /usr/bin/dosbox -conf "$scratch/dosbox.conf" \
        -c "mount c $drive" -c "c:" -c "RUN.BAT" >/dev/null 2>&1 || true
}

# The case's output with the carriage returns dropped.
output_of() { tr -d '\r' <"$drive/$1.OUT" 2>/dev/null || true; }

# The first line of each branch AUTOEXEC.BAT took, one a line.
branch_lines() {
    output_of "$1" | grep -E '^(The virus scan did not end clean|CADENSAV\.EXE has been modified|The virus scan could not be run)' || true
}

expected_branch_line() {
    case $1 in
        not-clean) echo "The virus scan did not end clean." ;;
        modified) echo "CADENSAV.EXE has been modified (errorlevel 205): it may be infected." ;;
        not-run) echo "The virus scan could not be run (errorlevel 200 to 204)." ;;
    esac
}

# Results that did not end clean, at the edges of each IF ERRORLEVEL step:
# 1-199 and 206-255 are the scan's, 200-204 the scheduler's own failures,
# 205 its modified file (here the checkout program's answer stands for
# each); then a clean scan, and the same day again.
cases=("1 not-clean" "2 not-clean" "8 not-clean" "199 not-clean" "200 not-run" "204 not-run"
    "205 modified" "206 not-clean" "255 not-clean")
lines=()
for case in "${cases[@]}"; do
    read -r answer branch <<<"$case"
    lines+=("DOSTEST RUN A$answer $(keys_for "$answer") Z:\\COMMAND.COM /C C:\\CADENSAV\\AUTOEXEC.BAT")
done
lines+=("DOSTEST RUN CLEAN K=0B30,1C0D Z:\\COMMAND.COM /C C:\\CADENSAV\\AUTOEXEC.BAT"
    "COPY C:\\CADENSAV\\F-PROT.!LG C:\\SCANNED.!LG"
    "DOSTEST RUN AGAIN Z:\\COMMAND.COM /C C:\\CADENSAV\\AUTOEXEC.BAT"
    "DOSTEST RUN QUICK C:\\CADENSAV\\CADNQ.EXE C:\\CADENSAV\\F-PROT.!LG /D-1"
    "DOSTEST RUN NONE C:\\CADENSAV\\CADNQ.EXE C:\\CADENSAV\\NONE.!LG /D-1"
    "DOSTEST RUN HELP K=011B C:\\CADENSAV\\CADENSAV.EXE /H")
run_dosbox "${lines[@]}"

for case in "${cases[@]}"; do
    read -r answer branch <<<"$case"
    expected=$(expected_branch_line "$branch")
    taken=$(branch_lines "A$answer")
    [ "$taken" = "$expected" ] && pass ||
        fail "scan result $answer: AUTOEXEC.BAT wrote '${taken//$'\n'/ | }', not '$expected': $(output_of "A$answer")"
done

# A clean scan: no branch, the log stamped where AUTOEXEC.BAT names it.
taken=$(branch_lines CLEAN)
[ -z "$taken" ] && [[ "$(output_of CLEAN)" == *"F-PROT found no viruses."* ]] && pass ||
    fail "a clean scan: AUTOEXEC.BAT wrote '$taken': $(output_of CLEAN)"
[ "$(stat -c %s "$drive/SCANNED.!LG" 2>/dev/null)" = 20 ] && pass || fail "the clean scan left no 20-byte log at $log"

# The same day again: not due, nothing run, the log as it was.
[[ "$(output_of AGAIN)" == *"Date Parameter not exceeded."* ]] && [ -z "$(branch_lines AGAIN)" ] && pass ||
    fail "a second start the same day: not 'not due': $(output_of AGAIN)"
[[ "$(output_of AGAIN)" != *"DRYRUNNR  checkout program"* ]] && pass || fail "a second start the same day ran the scanner"
cmp -s "$log" "$drive/SCANNED.!LG" && pass || fail "a second start the same day changed the log"

# The quick checker on the clean scan's log: no scan needed (0); without a
# log: a scan needed (1).
for case in "QUICK 0" "NONE 1"; do
    read -r name expected_level <<<"$case"
    level=$(tr -d '\r\n' <"$drive/$name.EL" 2>/dev/null || echo none)
    [ "$level" = "$expected_level" ] && pass || fail "CADNQ ($name) ended with $level, not $expected_level: $(output_of "$name")"
done

# The version in the zip's name is the one the scheduler's banner gives; its
# help request ends with 0 (205 would be a failed self-check).
zip_version=$(basename "$zip" | sed -n 's/^cadensav-\(.*\)-msdos\.zip$/\1/p')
banner_version=$(output_of HELP | sed -n 's/^CADENSAV  Version \(.*\)$/\1/p')
[ "$(tr -d '\r\n' <"$drive/HELP.EL" 2>/dev/null)" = 0 ] && pass || fail "CADENSAV.EXE /H from the zip did not end with 0"
[ -n "$zip_version" ] && [ "$zip_version" = "$banner_version" ] && pass ||
    fail "the zip's name gives version '$zip_version', the scheduler says '$banner_version'"

report zip
