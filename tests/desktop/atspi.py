#!/usr/bin/python3
"""Reads and drives a window of a running application through the accessibility bus, as a
screen reader would.

  atspi.py tree PID TITLE            prints "role|name|description" of every showing element
  atspi.py reachable PID TITLE       the same for every visible element, also those scrolled out
                                     of view (a screen reader reaches them by moving on)
  atspi.py press PID TITLE NAME      runs the first action of the first element named NAME
  atspi.py selected PID TITLE        prints the names of the selected list items
  atspi.py center PID TITLE NAME     prints "X Y", the screen point in the middle of the first
                                     element named NAME (for a real pointer click)
  atspi.py text PID TITLE NAME       prints the text the first element named NAME shows
  atspi.py choices PID TITLE         prints "chosen|choice|choice…" for every combo box
  atspi.py active                    prints the process id of the application whose window is
                                     active (the one the keyboard goes to), nothing when none is
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def window(pid, title):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is not None and frame.get_name() == title:
                return frame
    sys.exit(f"no window '{title}' of process {pid} on the accessibility bus")


def walk(node, depth=0, state=Atspi.StateType.SHOWING):
    if node is None or depth > 40:
        return
    if not node.get_state_set().contains(state) and depth > 0:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1, state)


def active():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        for j in range(app.get_child_count() if app else 0):
            frame = app.get_child_at_index(j)
            if frame is not None and frame.get_state_set().contains(Atspi.StateType.ACTIVE):
                print(app.get_process_id())
                return


def main():
    if sys.argv[1:] == ["active"]:
        active()
        return
    command, pid, title = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    root = window(pid, title)
    if command in ("tree", "reachable"):
        state = Atspi.StateType.SHOWING if command == "tree" else Atspi.StateType.VISIBLE
        for node in walk(root, state=state):
            print(f"{node.get_role_name()}|{node.get_name()}|{node.get_description()}")
    elif command == "press":
        name = sys.argv[4]
        for node in walk(root):
            # The window itself may carry the name of its action (a dialog titled "Reset Settings").
            if node.get_name() == name and node != root:
                if Atspi.Action.get_n_actions(node) == 0:
                    sys.exit(f"'{name}' has no action")
                Atspi.Action.do_action(node, 0)
                return
        sys.exit(f"nothing named '{name}' in '{title}'")
    elif command == "center":
        name = sys.argv[4]
        for node in walk(root):
            if node.get_name() == name:
                box = node.get_extents(Atspi.CoordType.SCREEN)
                if box.width <= 0 or box.height <= 0:
                    sys.exit(f"'{name}' has no area on the screen")
                print(box.x + box.width // 2, box.y + box.height // 2)
                return
        sys.exit(f"nothing named '{name}' in '{title}'")
    elif command == "selected":
        for node in walk(root):
            if node.get_role_name() == "list item" and node.get_state_set().contains(Atspi.StateType.SELECTED):
                print(node.get_name())
    elif command == "text":
        name = sys.argv[4]
        for node in walk(root):
            if node.get_name() == name:
                if "Text" not in node.get_interfaces():
                    sys.exit(f"'{name}' shows no text")
                print(Atspi.Text.get_text(node, 0, -1))
                return
        sys.exit(f"nothing named '{name}' in '{title}'")
    elif command == "choices":
        # A closed combo box is named after its choice; its list of choices is not showing.
        for node in walk(root):
            if node.get_role_name() == "combo box":
                choices = []
                for i in range(node.get_child_count()):
                    box_list = node.get_child_at_index(i)
                    for j in range(box_list.get_child_count() if box_list else 0):
                        choices.append(box_list.get_child_at_index(j).get_name())
                print("|".join([node.get_name()] + choices))
    else:
        sys.exit(__doc__)


main()
