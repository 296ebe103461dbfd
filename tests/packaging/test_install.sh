#!/bin/sh
# Installs the build into an empty staging root and starts the installed program from
# there: the layout is complete, the desktop entry and AppStream data are valid, and
# the program opens its window with the core library from the installed folder,
# nothing from the build tree. Usage: test_install.sh BUILD_DIR
set -u
build=$1
stage="$ORVANE_TEST_WORLD/stage"
fail() { echo "test_install: FAIL: $*"; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$ORVANE_TEST_WORLD/install.log" 2>&1 \
    || { cat "$ORVANE_TEST_WORLD/install.log"; fail "cmake --install failed"; }

private="$stage/usr/libexec/orvane"
for f in usr/bin/orvane usr/libexec/orvane/orvane usr/libexec/orvane/libcore.so \
         usr/share/applications/com.orvane.Orvane.desktop \
         usr/share/icons/hicolor/scalable/apps/com.orvane.Orvane.svg \
         usr/share/icons/hicolor/256x256/apps/com.orvane.Orvane.png \
         usr/share/metainfo/com.orvane.Orvane.metainfo.xml; do
    [ -e "$stage/$f" ] || fail "$f is not installed"
done
[ "$(readlink "$stage/usr/bin/orvane")" = "../libexec/orvane/orvane" ] || fail "usr/bin/orvane is not a relative link to the program"

desktop-file-validate "$stage/usr/share/applications/com.orvane.Orvane.desktop" || fail "desktop entry"
appstreamcli validate --no-net --explain "$stage/usr/share/metainfo/com.orvane.Orvane.metainfo.xml" \
    || fail "AppStream metadata"

# Start through the link on the search path, as a desktop would.
log="$ORVANE_TEST_WORLD/orvane.log"
PATH="$stage/usr/bin:$PATH" orvane >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
window=""
for _ in $(seq 300); do   # the first frame of a sanitizer build under Xvfb: seconds, not minutes
    kill -0 $pid 2>/dev/null || { cat "$log"; fail "the installed program exited"; }
    window=$(xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$log"; fail "no Orvane window appeared"; }

# The core is loaded once the window's frame is up and the services start.
loaded=""
for _ in $(seq 300); do
    grep -q "$private/libcore.so" /proc/$pid/maps && { loaded=1; break; }
    sleep 0.1
done
[ -n "$loaded" ] || { cat "$log"; fail "the core library was not loaded from $private"; }
maps=$(cat /proc/$pid/maps)
if echo "$maps" | grep -q "$(cd "$build" && pwd)/"; then
    fail "the installed program uses files from the build tree"
fi
echo "test_install: the installed program runs from $private"
