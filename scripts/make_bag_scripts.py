#!/usr/bin/env python3
"""Writes the bag's input script (content/input/bag.json) for headless runs, with the steps of
make_kitchen_scripts.py.

The player crouches at the bag on the ground behind the start and takes it with the left hand,
takes the hat from the ground with the right and puts it in with the bag hand's action, walks
into the kitchen to the work table and puts two eggs from the tray in the same way,
opens the bag's menu with the bag hand's action (the right hand empty) and takes an egg out
through the menu's second entry.

    scripts/make_bag_scripts.py [content folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kitchen_scripts import HAND_SIDE, ROOT, TRAY_X, Script, walk_to_the_table  # noqa: E402

START = (0.0, -6.0)
BAG = (0.0, -8.0)            # on the ground behind the start
HAT = (2.4, -3.0)            # on the ground north-east of the start


def walk_to(s, frm, to, heading=0.0, run=False):
    """Turns from heading onto the line to `to`, walks it and turns back to heading."""
    dx, dz = to[0] - frm[0], to[1] - frm[1]
    h = math.degrees(math.atan2(dx, dz))
    s.turn(h - heading, speed=90)
    s.walk(math.hypot(dx, dz), run=run)
    s.turn(heading - h, speed=90)


def bag_script():
    s = Script()
    s.close_book()
    s.at(1.0)
    # The bag before the left hand, 0.2 m ahead of where the player crouches facing south (the
    # left hand toward +x).
    at_bag = (BAG[0] - HAND_SIDE, BAG[1] + 0.2)
    walk_to(s, START, at_bag)
    s.turn(180, speed=90)
    s.press("leftCtrl").wait(0.8)        # crouches
    s.look(30)
    s.wait(0.5).click("left")            # takes the bag
    s.wait(0.8).press("leftCtrl")        # stands up
    s.look(-30)
    s.turn(-180, speed=90)
    walk_to(s, at_bag, START)
    # The hat on the ground before the right hand, the same way.
    at_hat = (HAT[0] - HAND_SIDE, HAT[1] - 0.2)
    walk_to(s, START, at_hat)
    s.press("leftCtrl").wait(0.8)
    s.look(30)
    s.wait(0.5).click("right")           # takes the hat
    s.wait(0.8).click("left")            # the bag hand's action: the hat goes in
    s.wait(1.5).press("leftCtrl")
    s.look(-30)
    walk_to(s, at_hat, START)
    walk_to_the_table(s, TRAY_X + HAND_SIDE)
    s.look(15)
    for _ in range(2):
        s.wait(0.3).click("right")       # takes an egg from the tray
        s.wait(0.8).click("left")        # and puts it in
        s.wait(1.5)
    s.look(-25)                          # up from the table: the egg's hint stays below the menu
    s.click("left")                      # nothing in the other hand: the menu opens
    s.wait(2.0)
    s.records.append({"t": round(s.t, 4), "path": "<Mouse>/position", "at": "Bag Menu/Page/Entry 2"})
    s.wait(0.1).click("left", shift=True)  # clicks the egg entry (the bag hand points with Shift): an egg comes out
    s.wait(3.0)
    return s


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content")
    out = os.path.join(content, "input")
    bag_script().write(os.path.join(out, "bag.json"))
    print(f"wrote bag.json to {out}")


if __name__ == "__main__":
    main()
