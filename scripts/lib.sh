# Shared by the scripts: installs what a fresh Debian machine lacks, and
# configures and builds one build tree.

suite_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build and the tests need, installed only when missing.
suite_packages=(cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev libxxhash-dev
                faketime libfaketime attr acl util-linux groff-base
                clamav clamav-daemon libclamav-dev)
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
