#!/usr/bin/env bash
# The Wine prefix the Windows tests run in, with its server kept running for
# the whole test run (a program then starts in a twentieth of a second).
#   wine_prefix.sh start PREFIX   makes the prefix when it is not there, starts its server
#   wine_prefix.sh stop PREFIX    stops that prefix's server, and only that one
set -euo pipefail
if (($# != 2)) || [[ "$1" != start && "$1" != stop ]]; then
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
fi
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    # The Windows tests then skip themselves, unless the run requires them.
    echo "wine_prefix: Wine is not installed" >&2
    [ "${SUITE_REQUIRE_WINDOWS:-0}" = 1 ] && exit 1
    exit 0
fi
# Wine's address randomization off (see wine_host.cpp): Debian's Wine has
# no preloader, and its heap may otherwise lie where Wine must map its own.
steady() { setarch --addr-no-randomize "$@"; }
case "$1" in
start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        steady wineboot -i >/dev/null 2>&1
        # wineboot leaves its server to end a few seconds later: wait for it,
        # so that the persistent one below is the only one.
        wineserver -w
    fi
    # The server outlives this script: it must not hold the test runner's pipes.
    # One that runs already (a run broken off before its stop) is kept.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # The first program of a server starts Wine's own services, which takes
    # seconds: here, once, rather than in the first test. They stay with the
    # server, so they must not hold the pipes either.
    steady wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    ;;
esac
