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

# expect_programs_as_built DIR BIN_DIR PROGRAM...: each PROGRAM in DIR is
# there, not empty, and (with BIN_DIR) the very file BIN_DIR holds by its name.
expect_programs_as_built() {
    local dir=$1 bin_dir=$2 program
    shift 2
    for program in "$@"; do
        if [ ! -s "$dir/$program" ]; then
            fail "$program is missing or empty"
        elif [ -n "$bin_dir" ] && ! cmp -s "$bin_dir/$(basename "$program")" "$dir/$program"; then
            fail "$program is not $bin_dir/$(basename "$program") as built"
        else
            pass
        fi
    done
}

# expect_crlf_texts DIR FILE...: each FILE ends its lines with CR LF throughout.
expect_crlf_texts() {
    local dir=$1 text
    shift
    for text in "$@"; do
        [ -f "$dir/$text" ] && has_crlf_line_ends "$dir/$text" && pass ||
            fail "$text does not have CRLF line ends throughout"
    done
}

# expect_readme_shows DIR BATCH: README.TXT shows BATCH as shipped, indented
# by four blanks.
expect_readme_shows() {
    local readme batch_in_readme
    readme=$(tr -d '\r' <"$1/README.TXT")
    batch_in_readme=$(tr -d '\r' <"$1/$2" | sed 's/^./    &/')
    [[ "$readme" == *"$batch_in_readme"* ]] && pass || fail "README.TXT does not show $2 as shipped"
}

# require_files DIR FILE...: the test ends here when one is missing, since
# nothing after it can run.
require_files() {
    local dir=$1 file
    shift
    for file in "$@"; do
        if [ ! -f "$dir/$file" ]; then
            report zip "without $file nothing is run" || true
            exit 1
        fi
    done
}
