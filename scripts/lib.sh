# Shared by the scripts: installs what a fresh Debian machine lacks, and
# configures and builds one build tree.

suite_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build and the tests need, installed only when missing.
suite_packages=(cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev libxxhash-dev
                faketime libfaketime attr acl util-linux e2fsprogs groff-base
                clamav clamav-daemon libclamav-dev fuse3 python3-fusepy)
# The metrics' end-to-end test runs the real server and exporter (promtool
# comes with the server); their recommendations are not needed.
suite_metrics_packages=(prometheus prometheus-node-exporter)

# install_missing_packages [--no-install-recommends] PACKAGE...
install_missing_packages() {
    local missing=() p options=()
    if [ "${1:-}" = --no-install-recommends ]; then
        options+=("$1")
        shift
    fi
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
}

# build_tree DIR [cmake options...]
build_tree() {
    local dir="$1"
    shift
    cmake -S "$suite_root" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

# The version the programs call themselves: the Debian package's.
suite_version() {
    local version
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION \([^)]*\))$/\1/p' "$suite_root/packaging/cpack.cmake")
    if [ -z "$version" ]; then
        echo "$(basename "$0"): no CPACK_PACKAGE_VERSION in packaging/cpack.cmake" >&2
        return 1
    fi
    echo "$version"
}

# The zips of the builds for other systems. The caller defines zip_contents,
# which prints what goes into its zip as "archive-name source" pairs.

# zip_is_current ZIP SCRIPT: true when ZIP exists and nothing it is made from
# (the script that packs it included) is newer.
zip_is_current() {
    local zip="$1" script="$2" name source
    [ -f "$zip" ] || return 1
    [ "$script" -nt "$zip" ] && return 1
    while read -r name source; do
        [ "$source" -nt "$zip" ] && return 1
    done < <(zip_contents)
    return 0
}

# pack_zip ZIP STAGE: lays the files out in STAGE as the other system's users
# get them, text files with CRLF line ends (they are kept with LF in the
# repository), and packs them into ZIP.
pack_zip() {
    local zip="$1" stage="$2" name source names
    rm -rf "$stage"
    while read -r name source; do
        mkdir -p "$(dirname "$stage/$name")"
        case "$name" in
            *.TXT | *.BAT) sed 's/\r*$/\r/' "$source" >"$stage/$name" ;;
            *) cp "$source" "$stage/$name" ;;
        esac
    done < <(zip_contents)
    mkdir -p "$(dirname "$zip")"
    # zip adds to an archive that exists: start from none, and put the zip in
    # place only once it is whole.
    rm -f "$zip.new"
    mapfile -t names < <(zip_contents | cut -d' ' -f1)
    (cd "$stage" && zip -q -X "$zip.new" "${names[@]}")
    mv "$zip.new" "$zip"
}

# remove_other_versions ZIP OLD...: a zip left from an earlier version must
# not pass for this one.
remove_other_versions() {
    local zip="$1" old
    shift
    for old in "$@"; do
        [ -e "$old" ] && [ "$old" != "$zip" ] && rm -f "$old"
    done
    return 0
}
