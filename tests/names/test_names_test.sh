#!/usr/bin/env bash
# Every GoogleTest case has a name a person can read and pick with `ctest -R`:
# each test program lists the same names from run to run; a name is
# GoogleTest's letters, digits and '_'; a case of a table is named by what it
# is (not by its place in the table, nor by its bytes) in fewer than 80
# characters; and CTest knows each case by that very name.
#   test_names_test.sh BUILD_DIR
set -euo pipefail
build_dir=$1
limit=80
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# CTest's GoogleTest cases, "name<TAB>program<TAB>filter" a line; its other
# tests have no filter and are left out.
cases=$(ctest --test-dir "$build_dir" -N -V |
    sed -n -E 's/^([0-9]+): Test command: ([^ ]+) "--gtest_filter=([^"]*)".*/C\t\1\t\2\t\3/p
               s/^ *Test *#([0-9]+): (.*)$/N\t\1\t\2/p' |
    awk -F '\t' '$1 == "C" { program[$2] = $3; filter[$2] = $4 }
                 $1 == "N" && ($2 in program) { print $3 "\t" program[$2] "\t" filter[$2] }')
[ -n "$cases" ] || { echo "FAIL: CTest knows no GoogleTest case in $build_dir"; exit 1; }

declare -A known
while IFS=$'\t' read -r name program filter; do
    # A disabled case keeps its name, without the prefix that disables it.
    [ "$name" = "$filter" ] || [ "$name" = "${filter/DISABLED_/} (Disabled)" ] ||
        fail "CTest names the case $filter '$name'"
    [ -z "${known[$filter]:-}" ] || fail "CTest has the case $filter twice"
    known[$filter]=1
done <<<"$cases"

checked=0
longest=""
while IFS= read -r program; do
    first=$("$program" --gtest_list_tests </dev/null) || { fail "$program cannot list its tests"; continue; }
    second=$("$program" --gtest_list_tests </dev/null) || { fail "$program cannot list its tests"; continue; }
    if [ "$first" != "$second" ]; then
        fail "$(basename "$program") lists its tests differently from run to run:"
        diff <(echo "$first") <(echo "$second") | head -n 6 || true
    fi
    suite=""
    while IFS= read -r line; do
        if [[ $line != " "* ]]; then
            suite=${line%%#*}
            suite=${suite%%.*}
            continue
        fi
        test=${line#  }
        test=${test%%#*}
        test=${test%% *}
        full="$suite.$test"
        checked=$((checked + 1))
        [[ $line != *"-byte object"* ]] || fail "$full is shown by its bytes: $line"
        [[ $full =~ ^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*\.[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*$ ]] ||
            fail "'$full' is no GoogleTest name"
        [ -n "${known[$full]:-}" ] || fail "CTest has no case $full"
        if [[ $line == *"# GetParam() = "* ]]; then
            case_name=${test##*/}
            [[ ! $case_name =~ ^[0-9]+$ ]] || fail "$full is numbered by its place in the table, not named"
            [ ${#case_name} -lt $limit ] || fail "$full: its case name is $limit characters or more"
            [ ${#case_name} -le ${#longest} ] || longest=$case_name
        fi
    done <<<"$first"
done < <(cut -f 2 <<<"$cases" | sort -u)

[ "$checked" -gt 0 ] || fail "no test program listed a test"
echo "$checked names checked; the longest case name (${#longest} characters): $longest"
[ "$failures" -eq 0 ]
