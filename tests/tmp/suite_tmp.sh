#!/bin/bash
# The test run's own temporary folder, the TMPDIR of every test: made empty
# before the first test ("make"), and found empty after the last ("check"),
# so that no program, and no ending of one, leaves anything in it.
set -u
action=$1 folder=$2
case $action in
make)
    rm -rf -- "$folder" && mkdir -p -- "$folder" && chmod 1777 -- "$folder"
    ;;
check)
    left=$(find "$folder" -mindepth 1 -maxdepth 2 -printf '%u %M %p\n' 2>&1)
    if [ -n "$left" ]; then
        echo "left in the test run's temporary folder:"
        echo "$left"
        exit 1
    fi
    ;;
*)
    echo "usage: $0 make|check FOLDER" >&2
    exit 2
    ;;
esac
