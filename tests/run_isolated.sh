#!/bin/sh
# Runs one test in a world of its own: a fresh HOME with its own XDG folders, runtime
# folder (so its own single-instance lock and socket) and temporary folder, and no
# D-Bus session, so nothing reaches the desktop's secret store, settings or portals.
# A suite that needs a bus starts a private one inside this world. Nothing of the
# screen it was started from reaches it either: a suite that draws through X
# (QT_QPA_PLATFORM=xcb) gets an X server of its own, so its windows, its tray and its
# pointer moves stay there. The world is removed afterwards; the test's exit code is
# passed on.
set -u
world=$(mktemp -d "${TMPDIR:-/tmp}/orvane-test.XXXXXX") || exit 1
xserver=
cleanup() {
    if [ -n "$xserver" ]; then
        kill "$xserver" 2>/dev/null
        wait "$xserver" 2>/dev/null
    fi
    rm -rf "$world"
}
trap cleanup EXIT
trap 'exit 143' INT TERM

export HOME="$world/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$world/run"
export TMPDIR="$world/tmp"
export ORVANE_TEST_WORLD="$world"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An address where no bus listens: a set address also stops D-Bus from finding the
# desktop's bus through the X display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$world/no-session-bus"
unset DBUS_SESSION_BUS_PID DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# The desktop's display, compositor and accessibility bus stay out of reach.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY AT_SPI_BUS_ADDRESS

if [ "${QT_QPA_PLATFORM:-}" = xcb ]; then
    # Xvfb picks a free display itself and writes its number once it takes clients:
    # no race between suites started together. It never resets: by default the server
    # resets when its last client leaves, and a client connecting during that reset
    # (a tray host started while a probe's connection closes) is turned away.
    mkfifo "$world/display"
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$world/display" \
        >"$world/xvfb.log" 2>&1 &
    xserver=$!
    read -r number <"$world/display" || number=
    if [ -z "$number" ]; then
        echo "run_isolated.sh: Xvfb did not start:" >&2
        cat "$world/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$number"
fi

"$@"
