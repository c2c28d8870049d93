#!/bin/bash
# The test run's temporary folder is never one another user made: a folder or
# a link of nobody's at its name, planted before the make or made over and
# over while it runs, leaves the make either refused or with a folder of its
# own (the running user's, sticky), and nobody's folder as it was.
#   suite_tmp_test.sh SOURCE_DIR
set -u
source "$1/tests/checks.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root, to plant as nobody"
    exit 77
fi
make_tmp="$1/tests/tmp/suite_tmp.sh"
scratch=$(mktemp -d /tmp/cadensav-tmp-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
theirs=$scratch/theirs
folder=/tmp/cadensav-tests-attacked-$$
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
mkdir "$theirs" && chown nobody:nogroup "$theirs"

# The folder made is the run's own, and nobody's is untouched.
made_as_its_own() {
    [ "$(stat -c '%u %a %F' "$folder")" = "$(id -u) 1777 directory" ] &&
        [ "$(stat -c '%U %a' "$theirs")" = "nobody 755" ]
}

for plant in link folder; do
    rm -rf "$folder"
    case $plant in
    link) as_nobody ln -s "$theirs" "$folder" ;;
    folder) as_nobody mkdir "$folder" && as_nobody touch "$folder/planted" ;;
    esac
    if bash "$make_tmp" make "$folder" && made_as_its_own; then pass; else fail "a planted $plant was taken"; fi
done

# In a session of its own, so that its last ln or mkdir ends with it.
setsid setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    bash -c "while :; do ln -sn '$theirs' '$folder'; mkdir '$folder'; done 2>/dev/null" &
racer=$!
made=0 taken=0
for _ in $(seq 100); do
    if bash "$make_tmp" make "$folder" 2>/dev/null; then
        made=$((made + 1))
        made_as_its_own || taken=$((taken + 1))
    fi
done
kill -- -"$racer"
while kill -0 -- -"$racer" 2>/dev/null; do sleep 0.05; done
rm -rf "$folder"
((taken == 0)) && pass || fail "$taken of $made folders made during the race were another user's"
report suite_tmp_test "$made of 100 made during the race"
