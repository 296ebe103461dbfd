#!/bin/sh
# Runs a Windows test program under Wine in a prefix of the build's own, never the
# user's: run_under_wine.sh MISSING_REASON WINE WINESERVER PREFIX PROGRAM [NEEDED...]
# where NEEDED are files the program loads from its folder. Fails with the reason when
# something the run needs is missing, otherwise exits with the program's exit code.
set -u
missing_reason=$1 wine=$2 wineserver=$3 prefix=$4 program=$5
shift 5

# A missing tool or piece fails the check: scripts/install-deps installs every tool and
# fetches the header, and the build makes the pieces.
missing() {
    echo "FAILED: $*"
    exit 1
}
[ -z "$missing_reason" ] || missing "$missing_reason"
[ -n "$wine" ] && [ -x "$wine" ] || missing "no Wine loader (wine or wine64) found"
[ -f "$program" ] || missing "$(basename "$program") was not built (see the cross build's configure output)"
for needed in "$@"; do
    [ -f "$(dirname "$program")/$needed" ] ||
        missing "$needed was not built (no single-header httplib.h: run scripts/fetch-cpp-httplib)"
done

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no menu entries, no windows: the programs are
# console programs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

server_stop() {
    if [ -n "$wineserver" ] && [ -x "$wineserver" ]; then
        "$wineserver" -w
    fi
}

# The first run creates the prefix; later runs, here or in a parallel CTest, find it.
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        echo "creating the Wine prefix $prefix"
        "$wine" wineboot -i >/dev/null 2>&1
        server_stop
        [ -f "$prefix/system.reg" ] || { echo "Wine could not create its prefix"; exit 1; }
    fi
) 9>"$prefix.lock" || exit 1

# Wine runs the program from its own folder, where libcore.dll sits.
cd "$(dirname "$program")" || exit 1
"$wine" "$program"
rc=$?
server_stop
exit $rc
