"""The program on a Wayland desktop: sway as the compositor, swaybar as the tray host
(a StatusNotifierItem host), the program with Qt's Wayland platform plugin.

sway refuses to run as root: run as root (CI), the compositor and its bar run as the
user "nobody" with a folder of their own, and the session bus they share with the
program accepts both. sway draws into the test's X server, so the X pointer (xdotool)
is the compositor's pointer.

Usage: wayland_suite.py BIN_DIR OUT_DIR (under the test launcher, with DISPLAY set)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from child_processes import ChildProcesses  # noqa: E402

BIN, OUT = sys.argv[1], sys.argv[2]
APP_ID = "com.orvane.Orvane"
children = ChildProcesses()


class SuiteError(Exception):
    pass


def wait_for(condition, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise SuiteError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def start(args, **kwargs):
    return children.start(args, **kwargs)


def as_compositor_user(args):
    if os.getuid() != 0:
        return args
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + args


def private_bus(folder):
    """A session bus for the compositor's user and the program's."""
    config = os.path.join(folder, "bus.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract={folder}/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    bus = start(["dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config],
                stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        raise SuiteError("the session bus did not start")
    return address


def gdbus(destination, path, method, *args):
    """A method call on the session bus; its answer as GVariant text, or None."""
    found = subprocess.run(["gdbus", "call", "--session", "-d", destination, "-o", path, "-m", method, "--"]
                           + list(args), capture_output=True, text=True, timeout=10)
    return found.stdout.strip() if found.returncode == 0 else None


def sway(*args):
    found = subprocess.run(["swaymsg", "-r"] + list(args), capture_output=True, text=True, timeout=10)
    if found.returncode != 0:
        return None
    return json.loads(found.stdout)


def find_app(node):
    if node.get("app_id") == APP_ID:
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = find_app(child)
        if found:
            return found
    return None


def app_window():
    tree = sway("-t", "get_tree")
    return find_app(tree) if tree else None


def screenshot(name):
    subprocess.run(["import", "-window", "root", os.path.join(OUT, name)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def mean_brightness(rect):
    """The mean brightness (0 to 1) of a rectangle of the screen, read off the X server."""
    geometry = f"{rect['width']}x{rect['height']}+{rect['x']}+{rect['y']}"
    grabbed = subprocess.run(["import", "-window", "root", "-crop", geometry, "-format", "%[fx:mean]", "info:"],
                             capture_output=True, text=True)
    try:
        return float(grabbed.stdout.strip())
    except ValueError:
        return None


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def registered_items():
    answer = gdbus("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                   "org.kde.StatusNotifierWatcher",
                   "RegisteredStatusNotifierItems")
    if not answer or "[]" in answer:
        return []
    return [item for item in answer.split("'")[1::2]]


def menu_quit_id(service, menu_path):
    """The id of the menu's "Quit" entry, from the layout the host reads."""
    layout = gdbus(service, menu_path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "@as []")
    if not layout:
        return None
    # Entries read "(7, {'label': <'Quit'>, ...}, [])": the id precedes its properties.
    marker = "'label': <'Quit'>"
    at = layout.find(marker)
    if at < 0:
        return None
    opening = layout.rfind("(", 0, at)
    return int(layout[opening + 1:layout.index(",", opening)])


def main():
    os.makedirs(OUT, exist_ok=True)
    for tool in ("sway", "swaybar", "swaymsg", "dbus-daemon", "gdbus", "xdotool", "import"):
        if not shutil.which(tool):
            raise SuiteError(f"{tool} is not installed (scripts/install-deps installs it)")
    if not os.path.exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so") and \
            not any(os.path.exists(os.path.join(d, "libqwayland-generic.so"))
                    for d in ("/usr/lib/qt6/plugins/platforms",)):
        raise SuiteError("Qt's Wayland platform plugin is not installed (qt6-wayland)")

    # The compositor's own folder: its runtime folder and home, reachable by its user.
    home = tempfile.mkdtemp(prefix="orvane-wayland.", dir="/tmp")
    try:
        run(home)
    finally:
        children.stop_all()
        shutil.rmtree(home, ignore_errors=True)


def run(home):
    os.chmod(home, 0o700)
    if os.getuid() == 0:
        os.chown(home, 65534, 65534)
    config = os.path.join(home, "config")
    with open(config, "w", encoding="utf-8") as f:
        f.write("bar {\n    position top\n    status_command while :; do echo Orvane test; sleep 3600; done\n"
                "    tray_output *\n}\ndefault_border none\noutput * background #404040 solid_color\n")
    if os.getuid() == 0:
        os.chown(config, 65534, 65534)

    os.environ["DBUS_SESSION_BUS_ADDRESS"] = private_bus(home)
    compositor_env = dict(os.environ, XDG_RUNTIME_DIR=home, HOME=home, WLR_BACKENDS="x11",
                          WLR_RENDERER="pixman", WLR_X11_OUTPUTS="1")
    compositor_env.pop("WAYLAND_DISPLAY", None)
    log = open(os.path.join(OUT, "sway.log"), "w")
    start(as_compositor_user(["sway", "-c", config]), env=compositor_env, stdout=log, stderr=subprocess.STDOUT)
    socket = wait_for(lambda: next((os.path.join(home, n) for n in os.listdir(home) if n.startswith("wayland-")
                                    and not n.endswith(".lock")), None), "the compositor's socket")
    os.environ["SWAYSOCK"] = wait_for(lambda: next((os.path.join(home, n) for n in os.listdir(home)
                                                    if n.startswith("sway-ipc.")), None), "the compositor's IPC socket")
    wait_for(lambda: sway("-t", "get_outputs"), "the compositor to answer")
    # The bar owns the watcher when no desktop does, and registers itself as the host.
    wait_for(lambda: "true" in (gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher") or ""),
             "the bar's tray (the StatusNotifierWatcher)")

    # The program, natively on Wayland: no X display to fall back to.
    program_env = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=socket)
    program_env.pop("DISPLAY", None)
    program = start([os.path.join(BIN, "orvane")], env=program_env,
                    stdout=open(os.path.join(OUT, "orvane.log"), "w"), stderr=subprocess.STDOUT)

    # 1. The window shows, at its fixed size, floating (its size cannot change).
    wait_for(app_window, "the program's window in the compositor's tree", timeout=60)
    wait_for(lambda: (app_window() or {}).get("visible"), "the window to be visible")
    window = app_window()
    rect = window["rect"]
    if (rect["width"], rect["height"]) != (550, 750):
        raise SuiteError(f"the window is {rect['width']}x{rect['height']}, not 550x750")
    if window.get("type") != "floating_con":
        raise SuiteError(f"the window is not floating: {window.get('type')}")
    # Drawn: its rectangle no longer shows the compositor's plain background.
    background = mean_brightness({"x": 0, "y": 700, "width": 40, "height": 40})
    wait_for(lambda: abs((mean_brightness(rect) or background) - background) > 0.1, "the window's first frame",
             timeout=60)
    screenshot("wayland_window.png")
    print("wayland: the window shows", flush=True)

    # 2. The title strip drags it: press in the strip (clear of its buttons and of the
    # bar above), nudge the pointer until the compositor moves the window with it, then
    # drag by 120,80 and let go: the window moved by as much.
    # sway's output is the X window at the root's top left, so its coordinates are the X pointer's.
    x, y = rect["x"] + 300, rect["y"] + 30
    xdotool("mousemove", x, y)
    xdotool("mousedown", 1)

    def following():
        nonlocal x, y
        now = app_window()["rect"]
        if (now["x"], now["y"]) != (rect["x"], rect["y"]):
            return now
        x, y = x + 1, y + 1
        xdotool("mousemove", x, y)
        return None
    grabbed = wait_for(following, "the window to follow the pressed pointer")
    for step in range(1, 11):
        xdotool("mousemove", x + 12 * step, y + 8 * step)
    xdotool("mouseup", 1)
    # Within a pixel or two: the nudge the window was first seen to follow may be one
    # behind the pointer.
    wait_for(lambda: (lambda r: abs(r["x"] - grabbed["x"] - 120) <= 2 and abs(r["y"] - grabbed["y"] - 80) <= 2)(
        app_window()["rect"]), "the window to move by the drag's 120,80")
    screenshot("wayland_dragged.png")
    print("wayland: the title strip drags the window", flush=True)

    # 3. The tray icon: registered with the bar's watcher, under the program's bus name.
    items = wait_for(registered_items, "the tray icon to register with the host")
    item = items[0]
    service, _, path = item.partition("/")
    path = "/" + path if path else "/StatusNotifierItem"
    title = gdbus(service, path, "org.freedesktop.DBus.Properties.Get",
                  "org.kde.StatusNotifierItem", "ToolTip") or ""
    if "Orvane" not in title:
        raise SuiteError(f"the tray icon's tooltip is {title!r}")
    screenshot("wayland_tray.png")
    print(f"wayland: the tray icon is registered ({item})", flush=True)

    # 4. Its menu's Quit ends the program, as a host's click on it does.
    menu = gdbus(service, path, "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierItem", "Menu") or ""
    menu_path = menu.split("'")[1] if "'" in menu else ""
    if not menu_path:
        raise SuiteError(f"the tray icon has no menu: {menu!r}")
    quit_id = wait_for(lambda: menu_quit_id(service, menu_path), "a Quit entry in the tray menu")
    gdbus(service, menu_path, "com.canonical.dbusmenu.Event", str(quit_id), "clicked",
          "<0>", "0")
    try:
        code = program.wait(30)
    except subprocess.TimeoutExpired:
        raise SuiteError("the program did not end after the tray menu's Quit")
    if code != 0:
        raise SuiteError(f"the program ended with exit code {code}")
    if app_window():
        raise SuiteError("the window is still in the compositor's tree after Quit")
    print("wayland: the tray menu's Quit ends the program", flush=True)


if __name__ == "__main__":
    try:
        main()
    except SuiteError as error:
        print(f"wayland: FAILED: {error}", flush=True)
        sys.exit(1)
