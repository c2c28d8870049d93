# What the tests of the Windows and the MS-DOS zips share: unpacking, the
# files a zip holds, and DOS text's line ends. Sourced after checks.sh.

# True when every line of FILE ends with CR LF, the last one included.
has_crlf_line_ends() {
    local file=$1 lines crlf carriage_returns
    lines=$(wc -l <"$file")
    crlf=$(grep -c $'\r$' "$file" || true)
    carriage_returns=$(tr -cd '\r' <"$file" | wc -c)
    [ -s "$file" ] && [ "$(tail -c 1 "$file" | od -An -tx1)" = " 0a" ] &&
        ((lines == crlf && carriage_returns == crlf))
}

# unpack_zip ZIP DIR: ZIP unpacked into DIR, or the test ends.
unpack_zip() {
    mkdir -p "$2"
    (cd "$2" && cmake -E tar xf "$1") || { echo "FAIL: $1 does not unpack"; exit 1; }
}

# expect_zip_entries ZIP EXPECTED: the files of ZIP (folders aside), sorted,
# are exactly EXPECTED (one a line).
expect_zip_entries() {
    local entries
    entries=$(cmake -E tar tf "$1" | grep -v '/$' | sort)
    [ "$entries" = "$2" ] && pass || fail "the zip holds ${entries//$'\n'/ }, not ${2//$'\n'/ }"
}
