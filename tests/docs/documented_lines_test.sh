#!/usr/bin/env bash
# The crontab lines of the README and the manual pages, run as cron runs them:
# by /bin/sh, in the home directory, with an empty environment but for HOME,
# LOGNAME, SHELL and PATH. The programs stand in /usr/local/bin and the home in
# /home/ann of a scratch folder (the only words changed). Every line must be
# silent while nothing is due, and the quick checker's lines must say so when
# a scan is due.
#   documented_lines_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1
bin_dir=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home/ann
install=$scratch/usr/local/bin
mkdir -p "$home/fprot" "$install"
cp "$bin_dir/cadensav" "$bin_dir/cadnq" "$install/"
printf '#!/bin/sh\necho "scanning $*"\nexit 0\n' > "$home/fprot/F-PROT"
chmod +x "$home/fprot/F-PROT"

# The crontab lines, roff escapes undone: the command after the five fields.
lines=$(
    {
        sed -n '/^```/,/^```/p' "$source_dir/README.md"
        sed -n '/^\.EX/,/^\.EE/p' "$source_dir"/man/*.1 | sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g"
    } | grep -E '^[0-9*/,-]+ +[0-9*/,-]+ +\* +\* +\* ' | sed -E 's/^([^ ]+ +){5}//'
)
count=$(printf '%s\n' "$lines" | grep -c . || true)
if [ "$count" -lt 3 ]; then
    echo "FAIL: expected the crontab lines of the README and the manual pages, found $count"
    exit 1
fi

failures=0
run_as_cron() {
    local command=${1//\/home\/ann/$home}
    command=${command//\/usr\/local\/bin/$install}
    env -i HOME="$home" LOGNAME=ann SHELL=/bin/sh PATH=/usr/bin:/bin /bin/sh -c "cd && $command" 2>&1
}
expect_output() {
    local line=$1 want=$2 got
    got=$(run_as_cron "$line") || true
    if [ "$got" != "$want" ]; then
        echo "FAIL: $line"
        echo "  wanted: ${want:-(nothing)}"
        echo "  got:    ${got:-(nothing)}"
        failures=$((failures + 1))
    fi
}

# No clean scan yet: the quick checker's lines say a scan is due.
while IFS= read -r line; do
    case "$line" in *cadnq*) expect_output "$line" "virus scan due" ;; esac
done <<<"$lines"
# The scheduler's lines scan, clean, and say nothing.
while IFS= read -r line; do
    case "$line" in *cadensav*) expect_output "$line" "" ;; esac
done <<<"$lines"
[ -f "$home/F-PROT.!LG" ] || { echo "FAIL: no clean scan stamped C:\\F-PROT.!LG"; failures=$((failures + 1)); }
# Now nothing is due: every line is silent.
while IFS= read -r line; do expect_output "$line" ""; done <<<"$lines"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "$count crontab lines run as written"
