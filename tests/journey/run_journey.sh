#!/bin/sh
# Runs the journey on the X server its launcher started for it (its tray, its pointer,
# its windows only; Xvfb picks a free display itself, so suites started together never
# race for one) and in a private D-Bus session (its own accessibility bus and secret
# store), inside the test's own world. Usage: run_journey.sh BIN_DIR OUT_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for tool in trayer xdotool secret-tool gnome-keyring-daemon dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/install-deps installs it)"; exit 1; }
done
if ! /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
    echo "FAILED: python3-pyatspi is not installed (scripts/install-deps installs it)"
    exit 1
fi
[ -n "${DISPLAY:-}" ] || { echo "FAILED: no display of the journey's own (its launcher starts Xvfb for QT_QPA_PLATFORM=xcb)"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb PYTHONDONTWRITEBYTECODE=1
export LANG=en_US.UTF-8 LANGUAGE=en_US
# Accessibility is on for this bus only: the at-spi bus launcher reads this setting.
exec dbus-run-session -- sh -c '
    # An unlocked login keyring, so the program'"'"'s secret store answers without a prompt.
    eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
    exec /usr/bin/python3 "$0/journey.py" "$1" "$2"' "$here" "$1" "$2"
