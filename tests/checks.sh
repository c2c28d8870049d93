# The counting that the shell tests of a built artefact share: each check
# passes or fails with a line saying why, and the test ends with the count.
# Sourced; `report NAME` ends the test, failing when any check failed.
passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}
report() {
    echo "$1: $passed passed, $failed failed${2:+; $2}"
    ((failed == 0))
}
