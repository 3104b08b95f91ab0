#!/usr/bin/python3
"""Reads rigscoutgui through AT-SPI, as a screen reader does.

Attaches to the running program (its process id), finds it on the accessibility
bus, and checks the splash page; presses Start through AT-SPI's action
interface, listens to the testing progress being announced, and checks the
results page. Every showing control must have a name. Exit 0 when all holds,
1 with the reasons on a failed check, 75 when the program never reached the bus.

    check_names.py --timeout 30 --pid 1234
"""
import argparse
import re
import sys
import time

import pyatspi
from gi.repository import GLib

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_LINK, pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SCROLL_BAR,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON,
}
ROW_NAME = re.compile(r"^(Processor|Memory|Graphics Card|Operating System|USB): (Pass|Meets the minimum|Fail|Unknown)$")
STATUSES = ["Checking For Updates...", "Checking Memory...", "Checking Processor...", "Checking Graphics Card...",
            "Checking Operating System...", "Checking USB Ports..."]


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # gone while walking
        return False


def walk(node):
    """Every showing node below node, depth first."""
    if node is None or not showing(node):
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i))


def find_app(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        # The list of applications is cached and may miss one that signed on meanwhile.
        desktop.clear_cache()
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                for frame in app:
                    if frame is not None and showing(frame):
                        return app
        # The desktop's list of applications follows bus events, which need the main loop.
        context = GLib.MainContext.default()
        end = time.monotonic() + 0.2
        while time.monotonic() < end:
            if not context.iteration(False):
                time.sleep(0.02)
    return None


def unnamed(app):
    return [f"{n.getRoleName()} at {tuple(n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))}"
            for frame in app for n in walk(frame)
            if n.getRole() in CONTROL_ROLES and not (n.name or "").strip()]


def nodes(app, role):
    return [n for frame in app for n in walk(frame) if n.getRole() == role]


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--pid", type=int, required=True)
    args = parser.parse_args()
    failures = []
    app = find_app(args.pid, args.timeout)
    if app is None:
        seen = [(a.name, [(f.getRoleName(), f.name, showing(f)) for f in a if f is not None])
                for a in pyatspi.Registry.getDesktop(0) if a is not None]
        print(f"the program did not appear on the accessibility bus (seen: {seen})", file=sys.stderr)
        return 75

    # Splash page.
    failures += [f"splash: no name: {u}" for u in unnamed(app)]
    buttons = {b.name: b for b in nodes(app, pyatspi.ROLE_PUSH_BUTTON)}
    for name in ("Close", "Minimize", "Start"):
        if name not in buttons:
            failures.append(f"splash: no button named {name!r} (buttons: {sorted(buttons)})")
    boxes = nodes(app, pyatspi.ROLE_CHECK_BOX)
    if not boxes or not boxes[0].name.startswith("Send my system information"):
        failures.append(f"splash: check box not named by its label: {[b.name for b in boxes]}")
    if not any(i.name for i in nodes(app, pyatspi.ROLE_IMAGE)):
        failures.append("splash: the logo has no name")

    # Testing: the progress is announced as it changes.
    heard = []

    def on_name(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_PROGRESS_BAR:
            name = event.source.name
            if not heard or heard[-1] != name:
                heard.append(name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    if "Start" in buttons:
        press(buttons["Start"])
    testing_unnamed = []

    def look_at_testing():
        testing_unnamed.extend(unnamed(app))
        return False

    GLib.timeout_add(1500, look_at_testing)
    GLib.timeout_add(11000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
    failures += [f"testing: no name: {u}" for u in testing_unnamed]
    if [h for h in heard if h in STATUSES] != STATUSES:
        failures.append(f"testing: progress announcements {heard}, expected the statuses in order")

    # Results page: rows as "category: verdict" with their details as description.
    rows = [b for b in nodes(app, pyatspi.ROLE_PUSH_BUTTON) if ROW_NAME.match(b.name or "")]
    if len(rows) != 5:
        failures.append(f"results: {len(rows)} rows named 'category: verdict': "
                        f"{[b.name for b in nodes(app, pyatspi.ROLE_PUSH_BUTTON)]}")
    for row in rows:
        if not (row.description or "").strip():
            failures.append(f"results: row {row.name!r} has no description")
    failures += [f"results: no name: {u}" for u in unnamed(app)]

    close = [b for b in nodes(app, pyatspi.ROLE_PUSH_BUTTON) if b.name == "Close"]
    if close:
        press(close[0])
    for f in failures:
        print(f"FAIL: {f}", file=sys.stderr)
    if not failures:
        print(f"ok: names on splash, testing and results; {len(rows)} rows; heard {heard}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
