"""Drives a running program through the accessibility bus, as a screen reader does:
controls are found by role and name, pressed through their actions, and texts are
read from what the bus reports. Waiting is always for a condition, with a deadline."""

import os
import subprocess
import time

import pyatspi
from gi.repository import GLib


class JourneyError(AssertionError):
    pass


class WaitAborted(JourneyError):
    """Raised by a wait_for condition that knows it can never hold (a process it waits
    on has ended): the wait ends at once with this reason."""


def wait_for(condition, what, timeout=10.0, interval=0.05):
    """Polls `condition` until it returns something truthy; fails with `what` after
    `timeout` seconds. Returns the truthy value."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        pump_events()
        try:
            value = condition()
            if value:
                return value
        except WaitAborted:
            raise  # the condition's own verdict: no use waiting longer
        except Exception as error:  # the tree changes under us while pages switch
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise JourneyError(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def pump_events():
    """Delivers the accessibility events that came in meanwhile to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


class Announcements:
    """What the program told a screen reader of itself, from its events: the names of
    alerts as they were shown or renamed, in order, and the pop-up menus it opened
    (pop-ups are not children of the application: a screen reader learns of them from
    their events only)."""

    def __init__(self):
        self.heard = []
        self.menus = []
        pyatspi.Registry.registerEventListener(self._event, "object:state-changed:showing",
                                               "object:property-change:accessible-name")

    def _event(self, event):
        try:
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            if event.source.getRoleName() in ("menu", "popup menu"):
                self.menus.append(event.source)
                return
            # An alert that announced itself shown was shown, even when a busy machine
            # delivers the event after the message has gone again.
            announced_shown = event.type.startswith("object:state-changed")
            for acc in descendants(event.source):
                # The name a hidden alert was given comes with no event of its own, so
                # what the bus library keeps of it may be stale: asked afresh.
                acc.clear_cache()
                if acc.getRoleName() == "alert" and acc.name and (
                        showing(acc) or (announced_shown and acc == event.source)):
                    self.heard.append(acc.name)
        except Exception:
            pass

    def menu_item(self, name, timeout=10.0):
        """The item `name` of a pop-up menu opened since `menus` was last emptied."""
        def look():
            for menu in self.menus:
                for acc in descendants(menu):
                    try:
                        if acc.getRoleName() == "menu item" and acc.name == name and showing(acc):
                            return acc
                    except Exception:
                        continue
            return None
        return wait_for(look, f"a pop-up menu with the item {name!r}", timeout)

    def wait(self, text, timeout=15.0):
        """Waits until an alert with this text has been announced since the last wait."""
        def heard():
            if text in self.heard:
                del self.heard[:self.heard.index(text) + 1]
                return True
            return False
        wait_for(heard, f"the announcement {text!r} (heard: {self.heard})", timeout)


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def showing(acc):
    return "showing" in states(acc)


def descendants(acc):
    """Every accessible below `acc`, depth first, skipping what vanished meanwhile."""
    stack = [acc]
    while stack:
        node = stack.pop()
        yield node
        try:
            count = node.childCount
        except Exception:
            continue
        for i in reversed(range(count)):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                child = None
            if child is not None:
                stack.append(child)


def text_of(acc):
    """The text a screen reader would read for `acc`: its text contents where it has
    them, otherwise its name."""
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return acc.name
    except Exception:
        return acc.name


class App:
    def __init__(self, name, timeout=30.0):
        desktop = pyatspi.Registry.getDesktop(0)

        def find():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == name:
                    return app
            return None

        self.root = wait_for(find, f"the application {name!r} on the accessibility bus", timeout)

    def all(self, role=None, name=None, visible=True):
        found = []
        for acc in descendants(self.root):
            try:
                if role is not None and acc.getRoleName() != role:
                    continue
                if name is not None and (acc.name if not callable(name) else None) != name \
                        and not (callable(name) and name(acc.name)):
                    continue
                if visible and not showing(acc):
                    continue
            except Exception:
                continue
            found.append(acc)
        return found

    def find(self, role, name, timeout=10.0):
        """The one showing control with this role and name; waits for it to appear."""
        def look():
            hits = self.all(role, name)
            return hits[0] if hits else None
        return wait_for(look, f"a showing {role} named {name!r}", timeout)

    def find_near(self, role, name, anchor, timeout=10.0):
        """The showing control with this role and name closest to `anchor` in the tree:
        found below the lowest ancestor of `anchor` that holds one (a dialog's own
        Close, not the window's)."""
        def look():
            node = anchor
            while node is not None:
                for acc in descendants(node):
                    try:
                        if acc.getRoleName() == role and acc.name == name and showing(acc):
                            return acc
                    except Exception:
                        continue
                node = node.parent
            return None
        return wait_for(look, f"a showing {role} named {name!r} near {anchor.name!r}", timeout)

    def gone(self, role, name, timeout=10.0):
        wait_for(lambda: not self.all(role, name), f"the {role} {name!r} to go away", timeout)

    def names(self, role=None):
        return [acc.name for acc in self.all(role)]

    def press(self, role, name, timeout=10.0):
        """Finds the control and presses it; found afresh when the page replaced it
        between the two (a page that rebuilds as its data comes in)."""
        def attempt():
            acc = self.find(role, name, timeout)
            try:
                press(acc)
            except JourneyError:
                raise
            except Exception:
                return None  # gone meanwhile
            return acc
        return wait_for(attempt, f"a press on the {role} {name!r}", timeout)

    def dump(self, path, root=None):
        """Writes the tree of showing accessibles below `root` (the application when
        none), one per line, indented by depth."""
        lines = []

        def walk(acc, depth):
            try:
                st = states(acc)
                if depth > 1 and "showing" not in st:
                    return
                flags = sorted(st & {"focusable", "focused", "checked", "selected", "editable",
                                     "enabled", "sensitive", "checkable"})
                lines.append(f"{'  ' * depth}[{acc.getRoleName()}] {acc.name!r}"
                             + (f" {' '.join(flags)}" if flags else ""))
                for i in range(acc.childCount):
                    child = acc.getChildAtIndex(i)
                    if child is not None:
                        walk(child, depth + 1)
            except Exception as error:
                lines.append(f"{'  ' * depth}(vanished: {error})")

        walk(root if root is not None else self.root, 0)
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        return lines


def press(acc):
    """Runs the control's press action, the one a screen reader's activate runs."""
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("press", "click", "activate", "toggle"):
        for i, n in enumerate(names):
            if n.lower() == wanted:
                action.doAction(i)
                return
    raise JourneyError(f"{acc.getRoleName()} {acc.name!r} has no press action (actions: {names})")


def set_text(acc, value, window_title=None):
    """Puts `value` into an editable field: through the bus where the field offers it,
    otherwise as a screen-reader user does, by moving focus there and typing."""
    try:
        acc.queryEditableText().setTextContents(value)
        return
    except NotImplementedError:
        pass
    acc.queryComponent().grabFocus()
    wait_for(lambda: "focused" in states(acc), f"the focus on {acc.name!r}")
    window = _window_id(window_title) if window_title else None
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
    subprocess.run(["xdotool", "type", "--delay", "20", value], check=True)
    wait_for(lambda: text_of(acc) == value or "password" in acc.getRoleName(),
             f"{acc.name!r} to hold the typed text")


def _window_id(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def screenshot(path, window_title=None):
    """Saves the screen, or the top-level window titled `window_title`, as PNG."""
    target = (_window_id(window_title) if window_title else None) or "root"
    subprocess.run(["import", "-window", target, path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
