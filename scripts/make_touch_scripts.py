#!/usr/bin/env python3
"""Writes the poke input script (content/input/poke.json) for headless runs, with the steps of
make_kitchen_scripts.py.

After her donut (Script.after_her_donut: she is back at her first-start spot facing him), the
player turns to her and raises the view until the right hand is at her chin, walks in and
strokes the hand at her face ten times (short steps in and out); then he backs off, crouches,
looks up until the hand is at her tummy's height, points the right hand (the button held with
nothing in reach) and strokes it at her tummy.

    scripts/make_touch_scripts.py [content folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_kitchen_scripts import ROOT, Script  # noqa: E402


def stroke(s, key, seconds, pause):
    """A step in or out: the key held for `seconds`, then `pause` before the next."""
    s.key(f"<Keyboard>/{key}", 1)
    s.key(f"<Keyboard>/{key}", 0, s.t + seconds)
    s.t += seconds + pause


def poke_script():
    s = Script()
    s.close_book()
    s.after_her_donut()
    # Toward her and the view up until the hand is at her chin: a face poke meets the lower front
    # of her head sphere (a hand coming from higher up begins a headpat instead).
    s.at(1.5).mouse_xy(23.0, 31.0, 20)
    s.key("<Mouse>/delta", [0.0, 0.0], s.t - 0.25)
    s.at(2.5)
    stroke(s, "w", 1.5, 0.3)
    for _ in range(10):  # 1.8 s a stroke: no creep toward her
        stroke(s, "w", 0.55, 0.15)
        stroke(s, "s", 0.55, 0.55)
    # Her tummy: standing, the pointing hand stops well above it whatever the view's pitch, so he
    # backs off, crouches and raises the view until the hand is at her tummy's height. The button
    # goes down with nothing in reach, so the hand points instead of taking her hand.
    stroke(s, "s", 0.5, 0.3)
    s.press("leftCtrl")
    s.t += 1.0
    s.look(-70 - s.pitch)
    s.key("<Mouse>/rightButton", 1)
    s.t += 0.6
    stroke(s, "w", 0.9, 0.3)
    # Short strokes 1.28 s apart, each creeping in a little: a poke plays the hand's own poke for
    # a second, so every stroke after the first meets her tummy during her recovery from the
    # startle or after it (during the recovery she laughs instead of startling again).
    for _ in range(6):
        stroke(s, "s", 0.3, 0.3)
        stroke(s, "w", 0.38, 0.3)
    s.key("<Mouse>/rightButton", 0)
    return s


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content"), "input")
    poke_script().write(os.path.join(out, "poke.json"))


if __name__ == "__main__":
    main()
