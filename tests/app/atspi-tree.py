#!/usr/bin/python3
"""Prints what AT-SPI (what a screen reader such as Orca reads) holds of one application: one line per object,
indented by depth, "role: 'name'", with " (not showing)" for objects a screen reader passes over.

    atspi-tree.py APPLICATION [ROLE...]

waits (up to 20 s) until the application is on the bus with a top-level object of each ROLE given."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def lines(obj, depth, out):
    states = obj.get_state_set()
    showing = states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)
    hidden = "" if showing or depth == 0 else " (not showing)"
    out.append("  " * depth + f"{obj.get_role_name()}: {obj.get_name()!r}{hidden}")
    for i in range(obj.get_child_count()):
        lines(obj.get_child_at_index(i), depth + 1, out)
    return out


def main():
    name, roles = sys.argv[1], sys.argv[2:]
    deadline = time.monotonic() + 20
    while True:
        app = application(name)
        if app is not None:
            tops = [app.get_child_at_index(i).get_role_name() for i in range(app.get_child_count())]
            if all(role in tops for role in roles):
                break
        if time.monotonic() > deadline:
            print(f"no application {name!r} with {roles} on the accessibility bus", file=sys.stderr)
            return 1
        time.sleep(0.2)
    print("\n".join(lines(app, 0, [])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
