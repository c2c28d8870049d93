#!/usr/bin/env bash
# Every example of the README and the manual pages that is marked runnable,
# run as printed against the programs as the package installs them, by an
# unprivileged user.
#   documented_lines_test.sh SOURCE_DIR PACKAGE.deb|BUILD_DIR
# A package is unpacked (dpkg-deb -x); a build tree is installed with the
# package's prefix, /usr, into the same kind of scratch root.
#
# The marks: `<!-- runnable -->` on the line before a README block's opening
# fence, `.\" runnable` on the line before a manual page's `.EX`. A block that
# needs a real virus database, a keyboard lock, apt-get or Wine is not marked.
# A page's block is taken as man prints it (groff). Everything runs by
# /bin/sh without a terminal or input, in cron's environment (HOME, LOGNAME,
# SHELL, PATH) with USER and the database added. Of the marked blocks, a line
# with five crontab fields is run as cron runs it, from the home folder: the
# quick checker's lines must say a scan is due before the first clean scan,
# and every line must be silent once one has stamped the log. The other lines
# of one file's marked blocks, in order, are one script, as a reader types
# them into one shell (what one block exports, the next still has): run by
# `sh -e`, it must end with 0. Each block starts in the home folder, emptied
# before it: a fresh home that holds nothing else, as a newcomer's, so that a
# block makes every folder it needs. The crontab lines start from a home of
# their own.
#
# The substitutions, the only changes to what is printed:
#   /home/ann          the scratch home (HOME too), owned by the user who runs
#                      the examples: nobody when the test runs as root, so
#                      that an example that needs root fails
#   ann                that user (LOGNAME, USER)
#   /srv/keep          a scratch folder
#   /usr/bin/          the unpacked copy's usr/bin/ (the examples name other
#                      tools bare), and PATH has that folder in front of
#                      /usr/bin:/bin (cron's PATH)
#   ClamAV's database  FPROT_DATABASE, a signature file of the test's, where
#                      the installed package would use freshclam's
# Advice to find one's own run names the user (`pgrep -u "$USER"`): another
# user's runs are none of one's business.
set -euo pipefail
if (($# != 2)); then
    echo "usage: $0 SOURCE_DIR PACKAGE.deb|BUILD_DIR" >&2
    exit 2
fi
source_dir=$(realpath -m "$1")
programs_from=$(realpath -m "$2")
source "$source_dir/tests/checks.sh"
sources=(README.md man/cadensav.1 man/cadnq.1 man/dryrunnr.1 man/F-PROT.1)
cron_fields='^([0-9*/,-]+ +){5}'

if [ ! -x /usr/bin/clamscan ]; then
    echo "SKIP: ClamAV is not installed (/usr/bin/clamscan): scripts/test installs it"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadensav-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
if [[ "$programs_from" == *.deb ]]; then
    dpkg-deb -x "$programs_from" "$root"
else
    cmake --install "$programs_from" --prefix "$root/usr" >/dev/null
fi
bin=$root/usr/bin
home=$scratch/home/ann
keep=$scratch/srv/keep
mkdir -p "$keep" "$scratch/db"
echo "kept" >"$keep/kept.txt"
printf 'Cadensav.Docs.Test:0:*:%s\n' "$(printf 'cadensav documented lines' | od -An -tx1 | tr -d ' \n')" \
    >"$scratch/db/docs.ndb"

if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    user=$(id -un)
    as_user=()
fi

# A home of the examples' own, as a new reader has it: empty.
fresh_home() {
    rm -rf "$home"
    mkdir -p "$home"
    [ "$user" != nobody ] || chown nobody:nogroup "$home"
}
# The same, from inside the examples' script, before each block.
empty_home='cd / && rm -rf "$HOME"/* "$HOME"/.[!.]* "$HOME"/..?* && cd'

# A source as a reader reads it: a manual page as man prints it, its lines
# joined (a phrase may break anywhere).
read_as_printed() {
    case "$1" in
        *.md) tr '\n' ' ' <"$source_dir/$1" ;;
        *) groff -man -Tutf8 -P-cbou "$source_dir/$1" 2>/dev/null | tr -s ' \n' '  ' ;;
    esac
}

# The advice that finds one's own run names the user, in every source.
for file in "${sources[@]}"; do
    while read -r advice; do
        [ "$advice" = 'pgrep -u "$USER"' ] && pass || fail "$file advises '$advice ...': it finds other users' runs too"
    done < <(read_as_printed "$file" | grep -o 'pgrep [^ ]* [^ ]*' || true)
done

# The README's login-script line hands the scan the words the packaged
# example does (its report among them).
packaged=$(sed -n "s/^ *(cd && cadensav \(.*\))$/\1/p" "$source_dir/packaging/profile")
[ -n "$packaged" ] && grep -qF -- "cadensav $packaged" "$source_dir/README.md" && pass ||
    fail "no line of README.md runs cadensav $packaged, as packaging/profile does"

# The marked blocks of one source, each as a line `@@runnable FILE:LINE@@`,
# its lines, and `@@end@@`: a README block between its fences, a page's block
# as man prints it in its place (the page rendered with the marks kept as
# text lines, whose indentation is then taken off the block's lines).
marked_blocks() {
    local file=$1
    case "$file" in
        *.md) awk -v file="$file" '
                  marked == 1 { if ($0 !~ /^```/) { print "FAIL: no block after the mark at " file ":" NR-1 > "/dev/stderr"; exit 1 }
                                marked = 2; print "@@runnable " file ":" NR "@@"; next }
                  marked == 2 && /^```/ { marked = 0; print "@@end@@"; next }
                  marked == 2 { print; next }
                  /^<!-- runnable -->$/ { marked = 1 }' "$source_dir/$file" ;;
        *.1) awk -v file="$file" '
                  marked == 1 { if ($0 != ".EX") { print "FAIL: no .EX after the mark at " file ":" NR-1 > "/dev/stderr"; exit 1 }
                                marked = 2; print; print "@@runnable " file ":" NR "@@"; next }
                  marked == 2 && $0 == ".EE" { marked = 0; print "@@end@@"; print; next }
                  /^\.\\" runnable$/ { marked = 1; next }
                  { print }' "$source_dir/$file" |
                 groff -man -Tutf8 -P-cbou 2>/dev/null |
                 awk 'match($0, /^ *@@runnable .*@@$/) { indent = index($0, "@") - 1; inside = 1; sub(/^ */, ""); print; next }
                      inside && /^ *@@end@@$/ { inside = 0; print "@@end@@"; next }
                      inside { print substr($0, indent + 1) }' ;;
    esac
}

# A printed line with the test's substitutions.
substituted() {
    local line=$1
    line=${line//\/usr\/bin\//$bin/}
    line=${line//\/home\/ann/$home}
    line=${line//\/srv\/keep/$keep}
    printf '%s\n' "$line"
}

# Runs /bin/sh with these words as the user, without a terminal or input, in
# the environment above; both streams are kept in `output`, the status in
# `status`.
run_as_user() {
    status=0
    output=$("${as_user[@]}" setsid -w env -i HOME="$home" LOGNAME="$user" USER="$user" SHELL=/bin/sh \
        PATH="$bin:/usr/bin:/bin" FPROT_DATABASE="$scratch/db" /bin/sh "$@" </dev/null 2>&1) || status=$?
}

# Each file's marked blocks: the crontab lines kept for below, the others run
# as one script.
cron_lines=()
for file in "${sources[@]}"; do
    blocks=$(marked_blocks "$file") || { fail "the marks of $file"; continue; }
    script=''
    count=0
    while IFS= read -r line; do
        case "$line" in
            @@runnable*@@)
                location=${line#@@runnable }
                location=${location%@@}
                count=$((count + 1))
                script+=$'\n'"$empty_home"$'\n'"echo '-- the example at $location' >&2" ;;
            @@end@@) ;;
            *)
                if [[ "$line" =~ $cron_fields ]]; then
                    cron_lines+=("$(sed -E "s/$cron_fields//" <<<"$line")")
                else
                    script+=$'\n'"$(substituted "$line")"
                fi ;;
        esac
    done <<<"$blocks"
    ((count > 0)) && pass || fail "$file has no example marked runnable"
    fresh_home
    run_as_user -e -c "$script"
    [ "$status" -eq 0 ] && pass || {
        fail "the examples of $file, run as one shell script, ended with $status:"
        printf '%s\n' "$script" | sed 's/^/    | /'
        printf '%s\n' "$output" | tail -n 15 | sed 's/^/    > /'
    }
done

# The crontab lines, in a home of their own, run as cron runs them (told
# apart by the program they run as printed: the scratch folder's name holds
# a program's name).
((${#cron_lines[@]} >= 3)) && pass ||
    fail "expected the crontab lines of the README and the manual pages, found ${#cron_lines[@]}"
expect_from_cron() {
    local line=$1 want=$2
    run_as_user -c "cd && $(substituted "$line")"
    [ "$output" = "$want" ] && pass ||
        fail "$line"$'\n'"  wanted: ${want:-(nothing)}"$'\n'"  got:    ${output:-(nothing)} (status $status)"
}
fresh_home
# No clean scan yet: the quick checker's lines say a scan is due.
for line in "${cron_lines[@]}"; do
    case "$line" in *cadnq*) expect_from_cron "$line" "virus scan due" ;; esac
done
# The scheduler's lines scan, clean, and say nothing.
for line in "${cron_lines[@]}"; do
    case "$line" in *cadensav*) expect_from_cron "$line" "" ;; esac
done
[ -f "$home/F-PROT.!LG" ] && pass || fail "no clean scan stamped C:\\F-PROT.!LG"
# Now nothing is due: every line is silent.
for line in "${cron_lines[@]}"; do expect_from_cron "$line" ""; done

report "documented examples" "${#cron_lines[@]} crontab lines"
