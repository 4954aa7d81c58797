#!/usr/bin/env python3
"""Writes the firework's input script (content/input/fireworks.json) for headless runs, with the
steps of make_kitchen_scripts.py.

After her donut (Script.after_her_donut: she is back at her first-start spot), the player turns
round to the rocket on the ground behind the start and takes it as fright.json
does, walks away from her to the south, turns back to face her and lights it with the hand's
action; it leaves the hand 4 s later, flies up and bursts too far from her to frighten her: she
stops and watches it.

    scripts/make_firework_scripts.py [content folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kitchen_scripts import ROOT, Script  # noqa: E402

AWAY = 9.0  # metres south of the rocket's place: she stands about 14 m from the burst


def take_the_rocket(s):
    """Turns round and down to the rocket behind the start, crouches, steps to it and takes it
    with the right hand, and stands up again (the moves of fright.json)."""
    s.at(1.0)
    for i in range(20):
        s.key("<Mouse>/delta", [242.704, -32.0], s.t + i / 60)
    s.key("<Mouse>/delta", [0, 0], s.t + 20 / 60)
    s.at(1.6).press("leftCtrl")
    s.at(2.2).key("<Keyboard>/w", 1)
    s.key("<Keyboard>/w", 0, s.origin + 2.6)
    s.at(3.1).key("<Mouse>/rightButton", 1)
    s.key("<Mouse>/rightButton", 0, s.origin + 3.3)
    s.at(3.7).press("leftCtrl")
    s.at(4.3)
    s.pitch = 10.0
    return s


def fireworks_script():
    s = Script()
    s.close_book()
    s.after_her_donut()
    take_the_rocket(s)
    s.walk(AWAY)
    s.turn(180, speed=90)                # facing her, the rocket held before him
    s.wait(0.5).click("right")           # its action lights the fuse
    s.wait(9.0)                          # 4 s of fuse, the flight, the burst and her watching
    return s


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content")
    out = os.path.join(content, "input")
    fireworks_script().write(os.path.join(out, "fireworks.json"))
    print(f"wrote fireworks.json to {out}")


if __name__ == "__main__":
    main()
