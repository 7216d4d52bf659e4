#!/usr/bin/python3
"""Walks the accessible tree of a running program over AT-SPI and fails on any
push button, toggle button or drawing area without a name.

    a11y-walk.py APP_NAME [TIMEOUT_SECONDS]
"""
import sys
import time

import pyatspi

ROLES = {"push button", "toggle button", "drawing area"}


def find_app(name, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def walk(node, path, found):
    try:
        role = node.getRoleName()
        name = node.name
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # a widget that went away while walking
        return
    here = f"{path}/{role}"
    if role in ROLES:
        found.append((here, name, showing))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, here, found)


def main():
    name = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    app = find_app(name, timeout)
    if app is None:
        print(f"{name}: not on the accessibility bus", file=sys.stderr)
        return 1
    found = []
    walk(app, name, found)
    missing = [(p, s) for p, n, s in found if not n]
    for p, n, s in found:
        print(f"  {p}: {n!r}{'' if s else ' (hidden)'}")
    if missing:
        for p, s in missing:
            print(f"no name: {p}{'' if s else ' (hidden)'}", file=sys.stderr)
        return 1
    print(f"{name}: {len(found)} buttons and drawing areas, every one named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
