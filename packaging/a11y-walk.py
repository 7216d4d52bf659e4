#!/usr/bin/python3
"""Walks the accessible tree of a running program over AT-SPI, asking every
node for its role, name and states, and fails on any push button, toggle
button, drawing area, text entry or spin button without a name; with --expect,
also until a drawing area's description contains the given text; with
--window, only once a window of that name is on the bus; with --showing, only
controls shown now must have a name (for the toolkit's own dialogs, which keep
hidden parts of their own).

    a11y-walk.py APP_NAME [TIMEOUT_SECONDS] [--expect TEXT] [--window NAME] [--showing]
"""
import argparse
import sys
import time

import pyatspi

ROLES = {"push button", "toggle button", "drawing area", "text", "spin button",
         "password text"}


def find_app(name, window, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is None or app.name != name or app.childCount == 0:
                    continue
                if window is None or any(w is not None and w.name == window for w in app):
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        time.sleep(0.2)
    return None


def walk(node, path, found, windows):
    # Windows open and close while they are walked: any node may go away
    # between two questions, and then it and what is below it are passed over.
    try:
        role = node.getRoleName()
        name = node.name
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        parent = node.parent
        top = parent is not None and parent.getRoleName() == "application"
        description = node.description if role == "drawing area" else ""
        count = node.childCount
    except Exception:
        return
    here = f"{path}/{role}"
    if top:
        windows.append(f"{role} {name!r}")
    if role in ROLES:
        found.append((here, name, showing, description))
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, here, found, windows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("timeout", nargs="?", type=float, default=20)
    parser.add_argument("--expect", help="text a drawing area's description must contain")
    parser.add_argument("--window", help="name of a window to wait for")
    parser.add_argument("--showing", action="store_true", help="only shown controls need names")
    args = parser.parse_args()
    name = args.app
    end = time.monotonic() + args.timeout
    app = find_app(name, args.window, args.timeout)
    if app is None:
        what = f" with a window {args.window!r}" if args.window else ""
        print(f"{name}: not on the accessibility bus{what}", file=sys.stderr)
        return 1
    while True:
        found, windows = [], []
        walk(app, name, found, windows)
        described = [d for _, _, _, d in found if args.expect and args.expect in (d or "")]
        if not args.expect or described or time.monotonic() > end:
            break
        time.sleep(0.3)  # descriptions follow the program once a second
    missing = [(p, s) for p, n, s, _ in found if not n and (s or not args.showing)]
    print("windows: " + ", ".join(windows))
    for p, n, s, d in found:
        print(f"  {p}: {n!r}{'' if s else ' (hidden)'}{f' - {d}' if d else ''}")
    if args.expect and not described:
        print(f"no drawing area describes itself with {args.expect!r}", file=sys.stderr)
        return 1
    if missing:
        for p, s in missing:
            print(f"no name: {p}{'' if s else ' (hidden)'}", file=sys.stderr)
        return 1
    print(f"{name}: {len(found)} controls and drawing areas, every one named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
