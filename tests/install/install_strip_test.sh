#!/usr/bin/env bash
# `cmake --install --strip` installs the programs whole: a stripped program
# would fail its own check and end every run with 205.
#   install_strip_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --strip --prefix "$prefix" >/dev/null
for program in cadensav cadnq dryrunnr; do
    if ! cmp -s "$build_dir/bin/$program" "$prefix/bin/$program"; then
        echo "FAIL: $prefix/bin/$program is not the program as built"
        exit 1
    fi
done
# And the installed scheduler passes its own check (a help request ends with 0).
cd "$prefix/bin"
status=0
DOS_DRIVES="C=$prefix" ./cadensav /H </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the installed cadensav ended with $status"
    exit 1
fi
echo "installed whole"
