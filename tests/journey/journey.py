"""The program a user runs, from first start to Quit, driven only through the
accessibility bus (as a screen reader would) and the X pointer on the tray icon.
Each step checks what the user would see and what the outside world saw: the
development service's journal and the development core's selector.

Usage: journey.py BIN_DIR OUT_DIR (run by run_journey.sh inside a private D-Bus
session, under an X server)."""

import ctypes
import glob
import json
import os
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from child_processes import ChildProcesses  # noqa: E402
from atspi_driver import (App, Announcements, JourneyError, descendants, press, screenshot,  # noqa: E402
                          set_text, states, wait_for, WaitAborted)

BIN, OUT = sys.argv[1], sys.argv[2]
SERVICE = "http://127.0.0.1:18080"  # the development service's default ports, as the build's defaults
CONTROLLER = "http://127.0.0.1:13564"
EMAIL, PASSWORD = "journey@example.com", "Journey-pass-5"
TITLE = "Orvane"
# Names of controls whose text is a picture or untranslated; set from what the
# program exposes.
BACK = "Back"
ACCOUNT_TAB = "Account"
REGISTER_SWITCH = "Register"
SEND_CODE = "Verification Code"
CONSENT = "Login means you agree to"
SETTINGS_ROW = "Settings"
HIDE_BUTTON = "Close"
DARK_MODE_VALUE = 2
HOME_TAB = "Home"
DEVICE_LOGIN = "APPLE_UID"  # the account type of an installation's own log-in
# Where the secret store keeps the session token: the program's service name and key.
KEYRING_SERVICE, TOKEN_KEY = "Orvane", "session_token"

# Roles a screen reader lets the user act on: each must carry a name.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "page tab", "link", "text",
                 "password text", "menu item", "combo box", "slider", "spin button"}

children = ChildProcesses()
step_number = 0
app = None
client = None
tray_host = None
announcements = None


def start(args, **kwargs):
    return children.start(args, **kwargs)


def stop_all():
    children.stop_all()


def no_proxy_get(url, headers=None, proxy=None, timeout=5):
    handler = urllib.request.ProxyHandler({"http": proxy} if proxy else {})
    opener = urllib.request.build_opener(handler)
    request = urllib.request.Request(url, headers=headers or {})
    with opener.open(request, timeout=timeout) as reply:
        return reply.read()


def service(path):
    answer = json.loads(no_proxy_get(SERVICE + "/_control" + path))
    return answer["data"]


def journal(path):
    return service("/journal?path=" + path)


def preferences():
    files = glob.glob(os.path.join(os.environ["HOME"], ".local/share/**/preferences.json"), recursive=True)
    if not files:
        return {}
    with open(files[0], encoding="utf-8") as f:
        stored = json.load(f)
    # Each entry keeps its kind beside its value.
    return {key: entry.get("value") for key, entry in stored.get("entries", {}).items()}


def preferences_text():
    files = glob.glob(os.path.join(os.environ["HOME"], ".local/share/**/preferences.json"), recursive=True)
    if not files:
        return ""
    with open(files[0], encoding="utf-8") as f:
        return f.read()


def keyring_token():
    """The session token as the desktop's secret store holds it ("" when it holds none)."""
    found = subprocess.run(["secret-tool", "lookup", "server", KEYRING_SERVICE, "user", TOKEN_KEY],
                           capture_output=True, text=True, timeout=10)
    return found.stdout.strip()


def session_in_keyring():
    """The session token rests in the unlocked keyring, and the owner-only preferences
    file (the fallback when no secret store answers) holds no copy of it. The token is
    the one the program signs with: the last account refresh the service saw."""
    def last_signature():
        signed = [value for e in journal("/api/v1/auth/user")
                  for name, value in e["headers"].items() if name.lower() == "authorization" and value]
        return signed[-1] if signed else None

    token = wait_for(lambda: (keyring_token() or None) == last_signature() and last_signature(),
                     "the token the program signs with in the keyring")
    record = json.loads(preferences().get("token_info") or "{}")
    if record.get("token") or token in preferences_text():
        raise JourneyError("the session token was written to the preferences file as well")


def stored_config():
    text = preferences().get("current_config")
    return json.loads(text) if isinstance(text, str) and text else None


def selector_now():
    """The core's selector, read through its controller with the stored secret."""
    config = stored_config()
    secret = config["experimental"]["clash_api"].get("secret", "")
    headers = {"Authorization": "Bearer " + secret} if secret else {}
    return json.loads(no_proxy_get(CONTROLLER + "/proxies/select", headers))["now"]


def proxy_address():
    for inbound in stored_config()["inbounds"]:
        if inbound.get("type") in ("mixed", "http"):
            return f"http://127.0.0.1:{inbound['listen_port']}"
    raise JourneyError("the stored configuration has no local proxy inbound")


def step(name, menu=None):
    """Saves the window (the whole screen for a pop-up menu) and the accessibility tree
    after a step, and checks that every control in that tree has a name."""
    global step_number
    step_number += 1
    base = os.path.join(OUT, f"journey_{step_number:02d}_{name}")
    screenshot(base + ".png", None if menu else TITLE)
    app.dump(base + ".tree.txt", menu)
    unnamed = []
    for acc in (descendants(menu) if menu else app.all()):
        try:
            if acc.getRoleName() in CONTROL_ROLES and not acc.name:
                unnamed.append(acc.getRoleName())
        except Exception:
            pass  # gone since the tree was read
    if unnamed:
        raise JourneyError(f"controls without a name on the screen after {name}: {unnamed}")
    print(f"journey: {step_number:02d} {name}", flush=True)


# --- the steps ------------------------------------------------------------------

def first_start():
    global app
    ready = start([os.path.join(BIN, "orvane-devservice"), "--quiet"], stdout=subprocess.PIPE, text=True)
    line = ready.stdout.readline()
    if '"backend":18080' not in line:
        raise JourneyError(f"the development service did not start on its default ports: {line!r}")
    # The tray host is up before the program, as a desktop's panel is.
    global tray_host, announcements
    tray_host = start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                       "--height", "32"])
    # A limit, not an expected time: a loaded machine starts the panel slowly. A panel
    # that gave up (no display, say) ends the wait at once with its reason.
    def tray_taken():
        if tray_host.poll() is not None:
            raise WaitAborted(f"the tray host exited with status {tray_host.returncode} before taking the tray")
        return tray_manager_present()
    wait_for(tray_taken, "the tray host to take the tray", timeout=60)
    announcements = Announcements()
    global client
    client = start([os.path.join(BIN, "orvane")], stdout=open(os.path.join(OUT, "orvane.log"), "w"),
          stderr=subprocess.STDOUT)
    app = App(TITLE)
    app.find("push button", "Smart Routing", timeout=30)
    # A device account: the service saw a device log-in (every log-in names its device;
    # only this one signs in as the installation itself).
    wait_for(lambda: any(json.loads(e["body"] or "{}").get("account_type") == DEVICE_LOGIN
                         for e in journal("/api/v1/login")),
             "a device log-in at the service")
    # Start-up is over when the tray icon appears.
    wait_for(tray_icon_centre, "the tray icon in the tray host", timeout=30)
    session_in_keyring()
    step("first_start")


def connect():
    app.press("push button", "Smart Routing")
    app.find("push button", "Disconnect", timeout=25)
    wait_for(lambda: selector_now(), "the core's selector to answer")
    step("connected")


def rates_move():
    """Traffic through the local proxy for as long as it takes the rates to show it."""
    proxy = proxy_address()
    no_proxy_get(SERVICE + "/generate_204", proxy=proxy)
    done = threading.Event()

    def traffic():
        while not done.is_set():
            try:
                no_proxy_get(SERVICE + "/site/", proxy=proxy)
            except Exception:
                time.sleep(0.05)

    worker = threading.Thread(target=traffic, daemon=True)
    worker.start()
    try:
        # The figure itself, not its text: "0.00 kb/s" before the first report and
        # "0.0 k/s" when idle both say nothing moved.
        wait_for(lambda: any(rate_figure(r) > 0 for r in rates()), "a rate above zero", timeout=15)
        step("rates")
    finally:
        done.set()
        worker.join(10)


def rate_figure(text):
    """The number a rate shows ("12.5 k/s" is 12.5); a text without one is a failure."""
    try:
        return float(text.split()[0])
    except (IndexError, ValueError):
        raise JourneyError(f"a rate without a figure: {text!r}") from None


def rates():
    """Upload and download as a screen reader reads them: the figure (the label's name:
    its text interface is empty), with what it is."""
    found = {a.description: a.name for a in app.all("label", lambda n: n.endswith("/s"))}
    if set(found) != {"Upload rate", "Download rate"}:
        raise JourneyError(f"the rates are not both told with what they are: {found}")
    return list(found.values())


def switch_region():
    app.press("push button", lambda n: n.startswith("Switch Node"))
    row = app.find("push button", "Japan")
    step("node_screen")
    press(row)
    wait_for(lambda: selector_now() == "JP-auto", "the core's selector on JP-auto")
    wait_for(lambda: preferences().get("currentProxyName") == "JP-auto", "the choice JP-auto stored")
    announcements.wait("Switched successfully")  # the toast
    step("region_switched")
    app.press("push button", BACK)
    app.find("push button", "Disconnect")


def disconnect():
    app.press("push button", "Disconnect")
    app.find("push button", "Smart Routing", timeout=15)
    wait_for(lambda: not controller_answers(), "the core's controller to close")
    step("disconnected")


def controller_answers():
    try:
        no_proxy_get(CONTROLLER + "/proxies/select", timeout=1)
        return True
    except urllib.error.HTTPError:
        return True
    except Exception:
        return False


def open_account_page():
    app.press("page tab", ACCOUNT_TAB)
    return app.find("push button", lambda n: n in ("Login", "Exit"))


def register_email():
    header = open_account_page()
    if header.name != "Login":
        raise JourneyError(f"a device session should offer Login, the card says {header.name!r}")
    press(header)
    app.press("push button", REGISTER_SWITCH)
    set_text(app.find("text", "Please enter email"), EMAIL, TITLE)
    app.press("push button", SEND_CODE)
    code = wait_for(lambda: last_code(EMAIL), "the service to issue a code")
    set_text(app.find("text", "Verification Code"), code, TITLE)
    set_text(app.find("password text", "Please enter password"), PASSWORD, TITLE)
    set_text(app.find("password text", "Re-enter password"), PASSWORD, TITLE)
    consent = app.find("check box", CONSENT)
    if "checked" not in states(consent):
        press(consent)
    step("register_form")
    app.press("push button", "Register")
    app.find("label", EMAIL, timeout=15)  # the account card names the new account
    app.find("push button", "Exit")
    bodies = [json.loads(e["body"] or "{}") for e in journal("/api/v1/auth/user/bind")]
    if not any(b.get("account") == EMAIL for b in bodies):
        raise JourneyError("the service saw no binding of the e-mail address")
    step("registered")


def last_code(account):
    try:
        return service("/last_code?account=" + urllib.parse.quote(account))["code"]
    except Exception:
        return None


def log_out():
    app.press("push button", "Exit")
    app.find("push button", "Confirm")
    step("logout_confirmation")
    app.press("push button", "Confirm")
    app.find("push button", "Login", timeout=15)
    step("logged_out")


def log_in():
    app.press("push button", "Login")
    app.press("page tab", "Phone Login")
    wait_for(lambda: "selected" in states(app.find("page tab", "Phone Login")), "the phone form chosen")
    step("phone_login")
    app.press("page tab", "Email Login")
    set_text(app.find("text", "Please enter email"), EMAIL, TITLE)
    set_text(app.find("password text", "Please enter password"), PASSWORD, TITLE)
    consent = app.find("check box", CONSENT)
    if "checked" not in states(consent):
        press(consent)
    app.press("push button", "Login")
    announcements.wait("Logged in")
    app.find("label", EMAIL)
    # Only digests ever left the client.
    for entry in journal("/api/v1/login"):
        if PASSWORD in (entry["body"] or "") or PASSWORD in json.dumps(entry["headers"]):
            raise JourneyError("the password reached the service in the clear")
    session_in_keyring()
    step("logged_in")


def account_screens():
    """The account page's other screens and dialogs, each seen and left."""
    for row, name in (("About Us", "about"), ("Bind Email", "bind_page")):
        app.press("push button", row)
        app.find("push button", BACK)
        step(name)
        app.press("push button", BACK)
        app.find("push button", "Exit")
    app.press("push button", "Delete Account")
    app.find("push button", "Cancel")
    step("account_deletion")
    app.press("push button", "Cancel")
    app.gone("push button", "Cancel")
    app.find("label", EMAIL)


def switch_theme():
    app.press("push button", SETTINGS_ROW)
    dark = app.find("radio button", "Dark")
    press(dark)
    wait_for(lambda: preferences().get("theme_mode") == DARK_MODE_VALUE, "the dark theme stored")
    wait_for(lambda: "checked" in states(dark), "the Dark option told as chosen")
    step("dark_theme")
    app.press("push button", "Reset Network Settings")
    app.find("push button", "Cancel")
    step("reset_confirmation")
    app.press("push button", "Cancel")
    app.gone("push button", "Cancel")
    startup_switches()
    press(app.find_near("push button", "Close", dark))
    app.gone("radio button", "Dark")


def autostart_entry():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "com.orvane.Orvane.desktop")


def startup_switches():
    """The session switch writes the desktop's autostart entry and takes it away again;
    both switches are left on for the start with the session at the end."""
    at_login = app.find("check box", "Start when I log in")
    press(at_login)
    wait_for(lambda: os.path.exists(autostart_entry()), "the autostart entry")
    wait_for(lambda: "checked" in states(at_login), "the switch told as on")
    subprocess.run(["desktop-file-validate", autostart_entry()], check=True)
    press(at_login)
    wait_for(lambda: not os.path.exists(autostart_entry()), "the autostart entry to go")
    press(at_login)
    wait_for(lambda: os.path.exists(autostart_entry()), "the autostart entry back")
    connect_on_start = app.find("check box", "Connect when started")
    press(connect_on_start)
    wait_for(lambda: preferences().get("connect_on_start") is True, "connect when started stored")
    wait_for(lambda: "checked" in states(connect_on_start), "the switch told as on")
    step("startup_switches")


def start_with_session():
    """What the desktop does at the next log-in: runs the entry's command. The program
    starts hidden in the tray and connects by itself."""
    global client
    with open(autostart_entry(), encoding="utf-8") as f:
        exec_line = next(line for line in f.read().splitlines() if line.startswith("Exec="))
    command = exec_line[len("Exec="):].split()  # the build folder holds no blank
    if command != [os.path.join(BIN, "orvane"), "--tray"]:
        raise JourneyError(f"the autostart entry runs {command!r}")
    client = start(command, stdout=open(os.path.join(OUT, "orvane_session.log"), "w"), stderr=subprocess.STDOUT)
    wait_for(tray_icon_centre, "the tray icon of the program started with the session", timeout=30)
    wait_for(lambda: controller_answers(), "the core started by itself", timeout=30)
    selector = wait_for(lambda: selector_now(), "the core's selector to answer")
    if window_visible():
        raise JourneyError("the program started with the session shows its window")
    # Nothing is built for a window nobody opened: no graphics driver in the process.
    with open(f"/proc/{client.pid}/maps", encoding="utf-8") as f:
        drivers = {line.split()[-1] for line in f if "_dri.so" in line}
    if drivers:
        raise JourneyError(f"the program started with the session loaded a graphics driver: {sorted(drivers)}")
    # Opened from the tray, the window is built then, on the home page, connected; the
    # click opens the tray menu too, which tells the state.
    announcements.menus.clear()
    click_tray(1)
    wait_for(window_visible, "the window opened from the tray", timeout=30)
    App(TITLE).find("push button", "Disconnect", timeout=30)
    announcements.menu_item("Started")
    print(f"journey: started with the session, connected ({selector}), opened from the tray", flush=True)
    quit_from_tray()


def secrets_seen():
    """Every secret of the journey as the service saw it: the tokens the program signed
    with, the password digests and device identifiers it sent, the password itself and
    the core's controller secret."""
    found = {PASSWORD, keyring_token(), stored_config()["experimental"]["clash_api"].get("secret", "")}
    for path in ("/api/v1/login", "/api/v1/auth/user/bind", "/api/v1/auth/user"):
        for entry in journal(path):
            for name, value in entry["headers"].items():
                if name.lower() == "authorization" and value:
                    found.add(value.split()[-1])
            body = json.loads(entry["body"] or "{}") if (entry["body"] or "").startswith("{") else {}
            for key in ("account_key", "password", "device_id", "token"):
                if isinstance(body.get(key), str):
                    found.add(body[key])
    return {secret for secret in found if len(secret) >= 8}


def diagnostics_log():
    """The program's log file holds the journey (the e-mail registration and log-in
    among it) and none of its secrets."""
    folder = os.path.join(os.environ["XDG_STATE_HOME"], "Orvane")
    files = sorted(glob.glob(os.path.join(folder, "orvane.log*")))
    if not files:
        raise JourneyError(f"no diagnostics log in {folder}")
    text = ""
    for name in files:
        with open(name, encoding="utf-8", errors="replace") as f:
            text += f.read()
    if "connect when started" not in text:
        raise JourneyError("the diagnostics log does not tell the start with the session")
    secrets = secrets_seen()
    if len(secrets) < 4:
        raise JourneyError(f"too few secrets gathered to check the log against: {len(secrets)}")
    leaked = [secret[:4] + "…" for secret in secrets if secret in text]
    if leaked:
        raise JourneyError(f"the diagnostics log holds secrets: {leaked}")
    print(f"journey: the diagnostics log ({len(files)} file(s)) holds none of {len(secrets)} secrets", flush=True)


def connect_again():
    """Connected once more, so that Quit has a running core to stop."""
    app.press("page tab", HOME_TAB)
    app.press("push button", "Smart Routing")
    app.find("push button", "Disconnect", timeout=25)
    wait_for(lambda: selector_now(), "the core's selector to answer")
    step("connected_again")


def hide_to_tray():
    app.press("push button", HIDE_BUTTON)
    wait_for(lambda: not window_visible(), "the window to hide")
    screenshot(os.path.join(OUT, "journey_tray.png"))


def window_visible():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def tray_manager_present():
    """Whether a tray host owns this screen's tray selection."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) != 0
    finally:
        x11.XCloseDisplay(display)


def tray_icon_centre():
    """The tray icon's window: the program's small window inside the tray host."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(client.pid)],
                           capture_output=True, text=True)
    for window in found.stdout.split():
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        w, h = int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))
        if 0 < w <= 64 and 0 < h <= 64:
            return int(values["X"]) + w // 2, int(values["Y"]) + h // 2
    return None


def click_tray(button):
    x, y = wait_for(tray_icon_centre, "the tray icon in the tray host")
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True)


def reopen_from_tray():
    announcements.menus.clear()
    click_tray(1)
    wait_for(window_visible, "the window to come back")
    # As it was left: the home page, connected.
    wait_for(lambda: "selected" in states(app.find("page tab", HOME_TAB)), "the home page still chosen")
    app.find("push button", "Disconnect")
    # The click opens the tray menu too: it tells the state and offers Quit.
    step("reopened")
    state = announcements.menu_item("Started")
    step("tray_menu", menu=state.parent)


def quit_from_tray():
    # From the menu the tray click opened, with the core running: its controller
    # answers now, so its silence afterwards is the Quit's doing.
    if not controller_answers():
        raise JourneyError("the core's controller does not answer before Quit")
    press(announcements.menu_item("Quit"))
    code = wait_for(lambda: client.poll() is not None and (client.returncode,), "the program to end")[0]
    if code != 0:
        raise JourneyError(f"the program ended with exit code {code}")
    if controller_answers():
        raise JourneyError("the core still answers after Quit")
    print("journey: quit", flush=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in glob.glob(os.path.join(OUT, "journey_*")):  # an earlier run's pictures
        os.remove(old)
    try:
        first_start()
        connect()
        rates_move()
        switch_region()
        disconnect()
        register_email()
        log_out()
        log_in()
        account_screens()
        switch_theme()
        connect_again()
        hide_to_tray()
        reopen_from_tray()
        quit_from_tray()
        start_with_session()
        diagnostics_log()
    except Exception:
        # What the user and the screen reader had in front of them when it failed.
        if app is not None:
            try:
                screenshot(os.path.join(OUT, "journey_failed.png"), TITLE)
                app.dump(os.path.join(OUT, "journey_failed.tree.txt"))
            except Exception as error:
                print(f"journey: no picture of the failure: {error}", flush=True)
        raise
    finally:
        stop_all()


if __name__ == "__main__":
    try:
        main()
    except JourneyError as error:
        print(f"journey: FAILED: {error}", flush=True)
        sys.exit(1)
