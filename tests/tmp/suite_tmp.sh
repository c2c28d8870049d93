#!/bin/bash
# The test run's own temporary folder, the TMPDIR of every test: made empty
# before the first test ("make"), and found empty after the last ("check"),
# so that no program, and no ending of one, leaves anything in it; an empty
# one is then removed.
#
# It lies in a folder everyone may write (/tmp), under a name others can
# know: whatever stands there is removed (a link as a link, never followed)
# and the folder is made anew by this run, so that no other user's folder or
# link is taken for it; should anything take the name between the two, the
# make fails. Made sticky, as /tmp is: others may add to it, never rename or
# remove what is not theirs.
set -u
action=$1 folder=$2
case $action in
make)
    rm -rf -- "$folder" && mkdir -m 1777 -- "$folder"
    ;;
check)
    # Gone already: a check run again (ctest --repeat) after the first removed it.
    [ -e "$folder" ] || exit 0
    left=$(find "$folder" -mindepth 1 -maxdepth 2 -printf '%u %M %p\n' 2>&1)
    if [ -n "$left" ]; then
        echo "left in the test run's temporary folder:"
        echo "$left"
        exit 1
    fi
    rmdir -- "$folder"
    ;;
*)
    echo "usage: $0 make|check FOLDER" >&2
    exit 2
    ;;
esac
