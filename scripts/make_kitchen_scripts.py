#!/usr/bin/env python3
"""Writes the house's input scripts (content/input/sink.json, cups.json, wait-at-house.json,
grind.json, eggs.json, sleep.json, doors.json, beckon.json, oven.json, soap.json, knife.json, batter.json and
cook.json) for headless runs.

A script is written as steps in the player's own terms (turn by degrees, walk for metres, click
a hand), turned into device records at 60 frames per second with what the keyboard player does
with them: a mouse delta is a pixel distance, and d pixels turn the view by 0.035 * d degrees
(sideways, times (1 - 0.5 |sin pitch|) / cos pitch, as the turn is about the view's tilted up) at
any frame rate; walking T seconds covers 1.015 T - 0.045 m, running 3.23 T - 0.01 m
(both include the coast after the keys go up).

    scripts/make_kitchen_scripts.py [content folder]
"""
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FPS = 60
# Degrees of view turn per pixel: 70 sensitivity x 0.02 s x 0.01, spread by the look's 0.6
# smoothing over the following steps (x 2.5).
TURN_PER_PIXEL = 0.035
WALK_SPEED, WALK_LAG = 1.015, 0.045  # m/s, and metres lost to starting and stopping
RUN_SPEED, RUN_LAG = 3.23, 0.01       # with Shift


# Her first start faces the donut on the ground, which she finds highly desirable: she walks up,
# takes it and eats it where it lay, the last bite at about 11 s. A script written for her idle at
# her first-start spot waits for that, brings her back (Script.after_her_donut) and plays on
# AFTER_THE_DONUT seconds later than it was written.
HER_START = (0.8, -3.7)
WHERE_SHE_EATS = (1.58, -2.8)  # where she stands once the donut is eaten
BACK_TO = (0.55, -3.7)         # her walk back to it stops about 0.25 m short, on her start spot
AFTER_THE_DONUT = 25.2         # seconds added to a script's own part (written from 0.9 s on)
# The same on the simulated headset: the controller's aims (Tab + mouse pixels from where it
# rests) at her where she eats, at her start and low at BACK_TO with the
# head bowed by VR_BOW pixels; the aim's pitch stops at its limit on the way there.
VR_AIM_WHERE_SHE_EATS = (-740, 350)
VR_AIM_HER_START = (-780, 370)
VR_AIM_BACK_TO = (-820, 415)
VR_AIM_PITCH_LIMIT = -400
VR_BOW = 55


class Script:
    def __init__(self, start_pitch=10.0):
        self.records = []
        self.t = 0.0
        self.origin = 0.0  # added to the times given to at()
        self.pitch = start_pitch

    def at(self, t):
        self.t = max(self.t, self.origin + t)
        return self

    def aim_from_start(self, x, y, z):
        """From the player's start, turns and looks at (x, y, z) (sideways at the current
        pitch); returns what unaim needs to look back exactly."""
        dx, dz = x, z + 6.0
        heading = math.degrees(math.atan2(dx, dz))
        down = math.degrees(math.atan2(EYE_Y - y, math.hypot(dx, dz))) - self.pitch
        self.turn(heading)
        self.look(down)
        return heading, down

    def unaim(self, aim):
        heading, down = aim
        self.look(-down)
        self.turn(-heading)

    def after_her_donut(self):
        """After the book's close: waits until she has eaten the donut, selects her where she ate
        it, points and holds at her start spot (she walks back there and turns to him), looks
        ahead again as at the start and unselects her with a short point at her there; the rest
        of the script then runs AFTER_THE_DONUT seconds later than written. Every sideways turn
        is made at the start's pitch, so the turns back undo them exactly."""
        pitch = self.pitch
        self.at(12.0)
        aim = self.aim_from_start(WHERE_SHE_EATS[0], 1.25, WHERE_SHE_EATS[1])  # her chest
        self.wait(0.2).click("left")             # a short point: she is selected
        self.unaim(aim)
        aim = self.aim_from_start(BACK_TO[0], 0.55, BACK_TO[1])
        self.wait(0.3).point_and_hold()          # she walks back
        self.unaim(aim)
        self.wait(1.3)                           # she arrives
        self.turn(15, speed=90).turn(-15, speed=90)  # a glance aside and back: her eyes go to his moving hands
        self.wait(1.3)                           # and her idle turns her to him
        aim = self.aim_from_start(HER_START[0], 1.25, HER_START[1])
        self.wait(0.2).click("left")             # a short point: unselected again
        self.unaim(aim)
        assert self.t <= AFTER_THE_DONUT + 0.9, self.t
        assert abs(self.pitch - pitch) < 1e-9
        self.origin = AFTER_THE_DONUT
        self.t = AFTER_THE_DONUT + 0.9
        return self

    def after_her_donut_vr(self):
        """after_her_donut on the simulated headset (--controls VR), where Tab + mouse aims the
        right controller (absolute, 0.2 degrees a pixel, its pitch held within 80 degrees), the
        mouse alone turns the head and the right button is the right grip: the controller aims
        at her where she ate the donut (a short grip selects her), then low at her start spot
        (the head bowed too: the controller alone cannot point that near; a held grip sends her
        there), back to where it rests, the head glances aside and back, and a short grip at her
        start unselects her."""
        def tab(dx, dy):
            self.key("<Keyboard>/tab", 1)
            self.key("<Mouse>/delta", [dx, dy], self.t + 0.05)
            self.key("<Keyboard>/tab", 0, self.t + 0.1)
            self.t += 0.3

        def grip(seconds):
            self.key("<Mouse>/rightButton", 1)
            self.key("<Mouse>/rightButton", 0, self.t + seconds)
            self.t += seconds + 0.3

        self.at(12.0)
        tab(*VR_AIM_WHERE_SHE_EATS)
        grip(0.2)                                       # a short grip: she is selected
        tab(VR_AIM_BACK_TO[0] - VR_AIM_WHERE_SHE_EATS[0], VR_AIM_BACK_TO[1] - VR_AIM_WHERE_SHE_EATS[1])
        self._deltas(lambda v: [0, v], VR_BOW, 1)       # the head bows
        self.key("<Mouse>/rightButton", 1)              # a short grip and a held one: she walks back
        self.key("<Mouse>/rightButton", 0, self.t + 0.1)
        self.key("<Mouse>/rightButton", 1, self.t + 0.2)
        self.key("<Mouse>/rightButton", 0, self.t + 1.5)
        self.t += 1.8
        self._deltas(lambda v: [0, v], -VR_BOW, 1)
        tab(-VR_AIM_BACK_TO[0], VR_AIM_PITCH_LIMIT)     # the controller rests again
        self.wait(1.0)                                  # she arrives
        self._deltas(lambda v: [v, 0], 5.0, 15)         # a glance aside and back: her eyes go to his moving hands
        self._deltas(lambda v: [v, 0], -5.0, 15)
        self.wait(1.6)                                  # and her idle turns her to him
        tab(*VR_AIM_HER_START)
        grip(0.2)                                       # a short grip: unselected again
        tab(-VR_AIM_HER_START[0], -VR_AIM_HER_START[1])
        assert self.t <= AFTER_THE_DONUT + 0.9, self.t
        self.origin = AFTER_THE_DONUT
        self.t = AFTER_THE_DONUT + 0.9
        return self

    def wait(self, seconds):
        self.t += seconds
        return self

    def key(self, path, value, t=None):
        self.records.append({"t": round(self.t if t is None else t, 4), "path": path, "value": value})

    def press(self, key, hold=0.1):
        self.key(f"<Keyboard>/{key}", 1)
        self.key(f"<Keyboard>/{key}", 0, self.t + hold)
        self.t += hold + 0.1
        return self

    def close_book(self):
        self.at(0.7).press("escape")
        return self

    def _deltas(self, value, per_frame, frames):
        for i in range(frames):
            self.key("<Mouse>/delta", value(per_frame), self.t + i / FPS)
        self.t += frames / FPS + 0.25  # the turn's last steps settle

    def turn(self, degrees, speed=45.0):
        """Turns the view sideways (positive: right) at about speed degrees a second."""
        p = math.radians(self.pitch)
        k = (1 - 0.5 * abs(math.sin(p))) / math.cos(p)
        per_frame_deg = speed / FPS
        frames = max(1, round(abs(degrees) / per_frame_deg))
        d = degrees / frames / (TURN_PER_PIXEL * k)
        self._deltas(lambda v: [round(v, 3), 0], d, frames)
        return self

    def look(self, degrees, speed=45.0):
        """Pitches the view (positive: down)."""
        per_frame_deg = speed / FPS
        frames = max(1, round(abs(degrees) / per_frame_deg))
        d = -degrees / frames / TURN_PER_PIXEL
        self._deltas(lambda v: [0, round(v, 3)], d, frames)
        self.pitch += degrees
        return self

    def mouse(self, dx, frames):
        """Raw sideways mouse motion, dx pixels a frame (a held valve turns by each frame's motion
        instead of the view)."""
        self._deltas(lambda v: [v, 0], dx, frames)
        return self

    def mouse_xy(self, dx, dy, frames):
        """Raw mouse motion, (dx, dy) pixels a frame, the view turning with it."""
        self._deltas(lambda v: [dx, dy], None, frames)
        self.pitch -= dy * frames * TURN_PER_PIXEL
        return self

    def point_and_hold(self, seconds=1.3):
        """The left hand points at what the view centres on (a short point), then holds the
        point: with a companion selected, the wait-at command for that spot."""
        self.key("<Mouse>/leftButton", 1)
        self.key("<Mouse>/leftButton", 0, self.t + 0.1)
        self.key("<Mouse>/leftButton", 1, self.t + 0.2)
        self.key("<Mouse>/leftButton", 0, self.t + 0.2 + seconds)
        self.t += 0.3 + seconds
        return self

    def walk(self, metres, key="w", run=False):
        speed, lag = (RUN_SPEED, RUN_LAG) if run else (WALK_SPEED, WALK_LAG)
        seconds = max(0.05, (metres + lag) / speed)
        if run:
            self.key("<Keyboard>/leftShift", 1)
        self.key(f"<Keyboard>/{key}", 1)
        self.key(f"<Keyboard>/{key}", 0, self.t + seconds)
        if run:
            self.key("<Keyboard>/leftShift", 0, self.t + seconds)
        self.t += seconds + 0.4  # coming to a stop
        return self

    def click(self, hand="right", shift=False):
        """A mouse button: a grab (or, holding something, its action); with Shift, a drop."""
        button = "rightButton" if hand == "right" else "leftButton"
        if shift:
            self.key("<Keyboard>/leftShift", 1)
        self.key(f"<Mouse>/{button}", 1, self.t + 0.05)
        self.key(f"<Mouse>/{button}", 0, self.t + 0.15)
        if shift:
            self.key("<Keyboard>/leftShift", 0, self.t + 0.2)
        self.t += 0.35
        return self

    def let_go(self, hand="right"):
        """Shift and a tap of the button, short enough that the emptied hand does not take hold
        of whatever else is in reach while the button is still down."""
        button = "rightButton" if hand == "right" else "leftButton"
        self.key("<Keyboard>/leftShift", 1)
        self.key(f"<Mouse>/{button}", 1, self.t + 0.05)
        self.key(f"<Mouse>/{button}", 0, self.t + 0.07)
        self.key("<Keyboard>/leftShift", 0, self.t + 0.15)
        self.t += 0.3
        return self

    def book_click(self, button):
        """Points the cursor at a button of the open pause book and clicks it."""
        prefix = "Pause Menu/Book/Pages Canvas/" if button.startswith("Beginner") else BOOK_PAGES
        self.records.append({"t": round(self.t, 4), "path": "<Mouse>/position", "at": prefix + button})
        self.key("<Mouse>/leftButton", 1, self.t + 0.05)
        self.key("<Mouse>/leftButton", 0, self.t + 0.15)
        self.t += 0.3
        return self

    def daylight(self, presses, opened=False):
        """Opens the book (unless it is open), moves the time of day on by its daylight button
        (+0.3 rad a press) and closes it again."""
        if not opened:
            self.press("escape").wait(2.0)   # the book opens
        self.book_click("Root R/Options").wait(0.7)  # the page turns
        for _ in range(presses):
            self.book_click("Options R/Daylight")
        self.book_click("Options R/Back")
        self.press("escape").wait(0.3)
        return self

    def write(self, path):
        records = sorted(self.records, key=lambda r: r["t"])
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("[\n")
            f.write(",\n".join("    " + json.dumps(r) for r in records))
            f.write("\n]\n")


# Where things are (world metres): the house's front doorway, the water cup on the counter's
# left, the sink's spout, and the two ends of the right counter.
FRONT_DOOR = (7.0, -7.45)
WAIT_AT_HEADING = 19.9      # the view's heading after wait-at.json's turn onto her
EYE_Y = 0.5 + 1.4           # the keyboard player's view above the canyon floor
BEFORE_BEDROOM_WINDOW = (13.0, -3.6)  # 0.4 m from the north wall, the window (x 12.5..13.5) ahead
BEDROOM_SPOT = (13.0, 0.52, -8.0)     # on the bedroom floor: the view passes 0.19 m over the sill
BEFORE_KITCHEN_WINDOW = (8.7, -3.6)   # over the sink, through which the bedroom door shows
AT_THE_BEDROOM_DOOR = (10.5, 1.3, -8.9)  # where she stands to slide the door, at chest height
COUNTER_FRONT_Z = -4.7
BED_TOP = (14.2, 0.56, -6.4)          # the bed (a low mat) against the bedroom's east wall, through the window
BOOK_PAGES = "Pause Menu/Book/Pages Canvas/Model/UI_pageL/Right Page Panel/"


def walk_to_kitchen(s, x, z_end):
    """From the start (0, -6) facing north: through the front doorway to (x, -7.5), then north
    to (x, z_end), facing north."""
    dx, dz = x - 0.0, -7.5 - (-6.0)
    heading = math.degrees(math.atan2(dx, dz))
    s.turn(heading, speed=90)
    s.walk(math.hypot(dx, dz), run=True)
    s.turn(-heading, speed=90)
    s.walk(z_end + 7.5)


def at_the_cups():
    """Closes the first start's book and walks to the counter's left end, looking down at the two
    cups: the water cup (7.75, -4.4) before the right hand, the drink cup (7.4, -4.4) before the
    left."""
    s = Script()
    s.close_book()
    s.at(1.0)
    walk_to_kitchen(s, 7.6, -5.05)
    s.look(15)
    return s


def sink_script():
    s = at_the_cups()
    s.wait(0.3).click("right")           # takes the water cup
    s.wait(0.8).look(-5)
    s.walk(0.83, key="d")                # along the counter to the sink
    s.walk(0.1)                          # the cup over the basin, past its front lip
    s.wait(0.3).click("right", shift=True)  # sets it down under the spout
    s.wait(0.45).look(20)               # down at the sink
    s.walk(0.47, key="d")                # to the cold valve, right of the basin
    s.wait(0.3).click("right")           # grabs it
    s.wait(0.5).mouse(-100, 32)          # twists it half open: the water runs
    s.wait(2.6).mouse(100, 40)           # and closed again
    s.wait(0.5).click("right", shift=True)  # lets go of the valve
    s.wait(0.5).walk(0.47, key="a")
    s.wait(0.3).click("right")           # takes the full cup
    s.wait(0.8).look(-25)
    s.wait(0.5).click("right")           # its action: the hand empties it
    s.wait(5.0)
    return s


def cups_script():
    s = at_the_cups()
    s.wait(0.3).click("left")            # takes the drink cup
    s.wait(0.8).look(50, speed=30)       # looks down: the hand tilts the cup over its rim
    s.wait(1.5).look(-55, speed=30)      # and back up
    # The lid lies at (10.15, -4.55), the jar at (9.6, -4.58).
    s.wait(0.3).walk(2.35, key="d")
    s.look(10)
    s.wait(0.3).click("right")           # takes the lid
    s.wait(0.8).look(-10)
    s.walk(0.55, key="a")                # over the jar
    s.wait(0.5).click("right", shift=True)  # lets it fall onto the jar: it closes it
    s.wait(1.2).look(35)                 # down at the jar's middle, below its lid
    s.wait(0.3).click("right")           # takes the jar
    s.wait(0.8).look(-40)
    s.wait(3.0).click("right")           # its action: the hand tips it over, lid and all
    s.wait(4.0)
    return s


def walk_round_to_bedroom_window(s):
    """Round the house's north-west corner, then along its north side to before the bedroom
    window, from the start (0, -6) and the heading the selection's turn left; where he stands
    then and his heading."""
    here, heading = (0.0, -6.0), WAIT_AT_HEADING
    for there in ((6.0, -2.5), (13.0, -2.5), BEFORE_BEDROOM_WINDOW):
        heading = go_to(s, here, there, heading)
        here = there
    return here[0], here[1], heading


def wait_at_house_script():
    """After her donut, selects her as wait-at.json does, walks round to the bedroom window on the house's north
    side and points through it at a spot inside: she walks in by the front doorway and slides the
    bedroom door open on her way."""
    s = Script()
    s.close_book()
    s.after_her_donut()
    s.at(1.0).mouse_xy(39.0, -9.246, 16)  # onto her where the first start sits her, as wait-at.json
    s.click("left")                       # a short point: she is selected
    x, z, heading = walk_round_to_bedroom_window(s)
    if abs(180 - heading) > 0.01:
        s.turn(180 - heading, speed=90)   # facing the window
    x, y, z = BEDROOM_SPOT
    down = math.degrees(math.atan2(EYE_Y - y, BEFORE_BEDROOM_WINDOW[1] - z))
    s.look(down - s.pitch)                # the spot on the bedroom floor through it
    s.wait(0.3).point_and_hold()          # her walk takes about 15 s more
    # Along the wall to the kitchen window (facing south, the right hand is west), from where the
    # bedroom door shows as she slides it open (at about 23.5 s).
    s.wait(0.3).walk(BEFORE_BEDROOM_WINDOW[0] - BEFORE_KITCHEN_WINDOW[0], key="d", run=True)
    x, y, z = AT_THE_BEDROOM_DOOR
    dx, dz = x - BEFORE_KITCHEN_WINDOW[0], z - BEFORE_KITCHEN_WINDOW[1]
    s.turn(math.degrees(math.atan2(dx, dz)) - 180, speed=45)
    s.look(math.degrees(math.atan2(EYE_Y - y, math.hypot(dx, dz))) - s.pitch)
    return s


def sleep_script():
    """Selects her where she eats the donut and walks round to the bedroom window as
    wait-at-house.json does; there the pause book's daylight button brings the evening (11
    presses, from the canyon's 1.2 rad to 4.5, when she tires), a short point through the window
    at the bed sends her to sleep in it (in by the front doorway, through the bedroom's sliding
    door, onto the bed), and two presses more bring the morning she wakes to."""
    s = Script()
    s.at(1.8).book_click("Beginner Keyboard/Close").wait(0.2)  # the first start's book is open
    s.daylight(11, opened=True)
    # Meanwhile she has taken the donut and eats it where it lay: selected there, the view back
    # (the point at her start that follows meets the empty floor).
    aim = s.wait(0.5).aim_from_start(WHERE_SHE_EATS[0], 1.25, WHERE_SHE_EATS[1])
    s.wait(0.2).click("left")
    s.unaim(aim)
    s.wait(0.5).mouse_xy(39.0, -9.246, 16)
    s.click("left")
    x, z, heading = walk_round_to_bedroom_window(s)
    bx, by, bz = BED_TOP
    dx, dz = bx - x, bz - z
    s.turn(math.degrees(math.atan2(dx, dz)) - heading, speed=90)
    s.look(math.degrees(math.atan2(EYE_Y - by, math.hypot(dx, dz))) - s.pitch)
    s.wait(0.3).click("left")             # a short point at the bed: her sleep command
    # She walks in, lies down and falls asleep (turning over onto her other side may take her
    # off her spot and back to the bed once more: the night starts later then); the book opens
    # away from the wall, so the view turns from the window for the morning's two presses, and
    # back to watch her wake.
    s.wait(58.0).turn(180, speed=90)
    s.daylight(2)
    s.turn(-180, speed=90).wait(8.0)
    return s


# The work table along the kitchen's south wall: the pestle (7.75, -10.2) at its west end, lying
# back from the front edge, the mortar (8.0, -10.25), six wheat spikes from 8.32 in steps of 0.16
# (z -10.3), and the fruit at the back. The stand beside its east end, as high as the table, holds
# the mixing bowl (9.39), the spoon (9.62) and at its east end the egg tray turned end-on, its eggs
# in the front three rows of cups (x 9.85 and 9.91).
TABLE_STAND_Z = -9.8
MORTAR_X = 8.0
PESTLE_X = 7.75
SPIKE_X = 8.32
SPIKE_STEP = 0.16
TRAY_X = 9.88
HAND_SIDE = 0.17  # a hand's sideways offset from the player
TABLE_DRIFT = 0.068  # walking in to the spikes he comes to them this far east of where he aimed,
TRAY_DRIFT = -0.017  # to the egg tray this far west
EAST_ENTRY_X, EAST_ENTRY_DRIFT = 9.5, 0.017  # the easternmost walk in, and its drift


def walk_to_the_table(s, x, drift=TABLE_DRIFT):
    """From the start, through the front doorway to the work table or the stand beside it,
    standing at (x, -9.8) facing south (the right hand toward -x). East of EAST_ENTRY_X the
    cutting table keeps him from walking in: he comes to the stand there and steps along it."""
    if x > EAST_ENTRY_X:
        walk_to_kitchen(s, EAST_ENTRY_X - EAST_ENTRY_DRIFT, -7.5)
        s.turn(180, speed=90)
        s.walk(-7.5 - TABLE_STAND_Z)
        s.walk(x - EAST_ENTRY_X, key="a")   # facing south, "a" is east
        return
    walk_to_kitchen(s, x - drift, -7.5)
    s.turn(180, speed=90)
    s.walk(-7.5 - TABLE_STAND_Z)


def at_the_table(x, drift=TABLE_DRIFT):
    """Closes the first start's book and walks to the work table, standing at (x, -9.8) facing
    south (the right hand toward -x) and looking down at it."""
    s = Script()
    s.close_book()
    s.at(1.0)
    walk_to_the_table(s, x, drift)
    s.look(15)
    return s


def grind_script():
    s = at_the_table(SPIKE_X + HAND_SIDE)
    x = SPIKE_X + HAND_SIDE
    for i in range(3):
        spike = SPIKE_X + SPIKE_STEP * i
        if i:
            s.walk(spike + HAND_SIDE - x, key="a")   # back along the table to the next spike
            x = spike + HAND_SIDE
        s.wait(0.3).click("right")                  # takes the spike
        s.wait(0.3).look(-10)                       # lifted clear of the mortar's rim
        s.wait(0.3).walk(x - (MORTAR_X + HAND_SIDE), key="d")  # the hand over the mortar
        x = MORTAR_X + HAND_SIDE
        s.look(10)
        s.wait(0.3).click("right", shift=True)      # lets it fall: touching the mortar, it is drawn in
        s.wait(1.0)
    s.walk(x - (PESTLE_X + HAND_SIDE), key="d")
    x = PESTLE_X + HAND_SIDE
    s.wait(0.3).click("right")                      # takes the pestle
    s.wait(0.6).walk(x - (MORTAR_X - HAND_SIDE), key="d")  # the left hand at the mortar
    x = MORTAR_X - HAND_SIDE
    s.wait(0.3).click("left")                       # takes the mortar
    s.wait(1.0)
    # The pestle's hand goes in and grinds while its button stays down.
    s.key("<Mouse>/rightButton", 1)
    s.key("<Mouse>/rightButton", 0, s.t + 24.0)
    s.wait(25.0)
    return s


def eggs_script():
    s = at_the_table(TRAY_X - HAND_SIDE, TRAY_DRIFT)
    s.wait(0.3).click("left")                 # takes an egg out of its cup
    s.wait(0.8).click("left", shift=True)     # sets it down on the tray: it glides into a cup
    s.wait(1.0).click("left")                 # takes an egg
    s.wait(0.8).click("left")                 # its action cracks it: a yolk
    s.wait(2.0).click("left")                 # takes another
    s.wait(0.5).walk(0.6, key="s")            # back from the table, over the floor
    s.wait(0.3).click("left", shift=True)     # lets it fall from head height: it splats
    s.wait(0.8).walk(0.6, key="s")            # a step back
    s.look(30)                                # and down at the splat
    s.wait(2.0)
    return s


# The oven against the kitchen's inner wall, its open front to the west and its chamber at knee
# height: the pot stands on its top beside the pastry board, two fruit lie on the counter's right
# end. Standing with his front against the oven (x 10.1), a crouching player looking up holds
# his hands in the chamber, whose middle is at z -5.6. The pot rides on the palm: it is set down
# by pressing it onto the floor below it before letting go (a pot let go in the air falls onto
# the palm and tips over).
AT_OVEN_X = 10.1
OVEN_STAND_Z = -5.63        # the right hand over the pot's place on the oven's top
SINK_STAND_X = 8.55         # the right hand under the sink's spout
COUNTER_STAND_Z = -4.95     # against the counter's front
HAND_SIDE_Z = 0.17          # facing the oven, the right hand is this much south of him
CHAMBER_Z = -5.6
POT_IN_OVEN_Z = CHAMBER_Z + HAND_SIDE_Z  # where he stands for the right hand in the middle
FRUIT_Z = (-5.36, -5.34)    # the strawberry and the blueberry on the oven's top, west of the board
PASTRY_Z = -5.57            # the left hand over the board


def into_the_oven(s, step_back=0.4, up=45):
    """From before the oven, standing: a step back, down on the knees, looking up (the hands
    rise with the view) and forward until the hands are in the chamber."""
    if step_back:
        s.walk(step_back, key="s")
    s.press("leftCtrl")
    s.wait(1.0).look(-up)
    s.walk(0.6)


def back_from_the_oven(s, stand=True):
    """Out of the chamber on the knees; standing up again when asked."""
    s.walk(0.4, key="s")
    if stand:
        s.press("leftCtrl")
        s.wait(1.0)


def pot_of_filling(s, heated_at=57.0, fruits=FRUIT_Z):
    """From the start, or from where walk_to_kitchen leaves him before the sink (pass None): the pot
    from the oven's top filled at the sink, heated in the oven and set on its top again, the
    fruits lying on the oven's top at these z (the strawberry and the blueberry) dissolved in it.
    He stands before the oven then, facing it, the right hand over the pot. The pot comes out of the oven at heated_at (game seconds), or 44 s
    after this starts."""
    if heated_at is not None:
        walk_to_kitchen(s, SINK_STAND_X, OVEN_STAND_Z)
    start = s.t
    s.turn(90, speed=90)                               # facing the oven
    s.walk(AT_OVEN_X - SINK_STAND_X + 0.15)            # up against it
    s.look(15)
    s.wait(0.3).click("right")                         # takes the pot from its top
    # Along the counter to the sink; down on the knees, the pot goes into the basin under the spout.
    s.wait(0.6).turn(-90, speed=90)
    s.walk(COUNTER_STAND_Z - OVEN_STAND_Z - 0.08)
    s.walk(AT_OVEN_X - SINK_STAND_X, key="a")
    s.walk(0.1)
    s.look(-5)
    s.press("leftCtrl")
    s.wait(1.2).click("right", shift=True)
    s.wait(0.3).walk(0.3, key="s")
    s.press("leftCtrl")
    s.wait(1.0).walk(0.4)
    s.look(25)
    s.walk(0.35, key="d")                              # to the cold valve
    s.wait(0.3).click("right")
    s.wait(0.5).mouse(-100, 32)                        # open: the water runs into the pot
    s.wait(5.0).mouse(100, 40)                         # and closed
    s.wait(0.5).click("right", shift=True)
    s.wait(0.5).walk(0.35, key="a")
    # The pot of water is taken looking as high as when it was carried in: the hand is then
    # right above it, and the pot rises straight up into it. Looking down at the valve, the hand
    # is a hand's breadth nearer him and pulls the pot out against the basin's front edge, which
    # tips it over.
    s.look(-25)
    s.wait(0.3).click("right")                         # takes the pot of water
    s.wait(0.8).look(5)
    # Back to the oven; the pot is pressed onto the chamber's floor and left there to heat.
    s.walk(AT_OVEN_X - SINK_STAND_X, key="d")
    s.turn(90, speed=90)
    s.walk(COUNTER_STAND_Z - POT_IN_OVEN_Z, key="d")
    into_the_oven(s)
    s.look(30, speed=30)
    s.wait(0.3).click("right", shift=True)
    back_from_the_oven(s)
    # Heated after 10 s: out again and onto the oven's top, pressed down by kneeling.
    s.wait(max(0.0, (heated_at if heated_at is not None else start + 44.0) - s.t))
    into_the_oven(s, step_back=0)
    s.wait(0.3).click("right")
    s.wait(0.5)
    back_from_the_oven(s)
    s.look(45)
    s.walk(0.6)
    s.press("leftCtrl")
    s.wait(1.2).let_go("right")
    s.wait(0.3)
    back_from_the_oven(s)
    s.walk(0.6)
    # Each fruit (the strawberry, then the blueberry), from the oven's top beside the board,
    # carried over the pot and let go: it falls into the hot water and dissolves.
    for fruit_z in fruits:
        reach = (fruit_z + HAND_SIDE_Z) - POT_IN_OVEN_Z  # north along the oven to the fruit
        s.walk(reach, key="a")
        s.wait(0.3).click("right")
        s.wait(0.5).walk(reach, key="d")
        s.wait(0.3).let_go("right")
        s.wait(1.0)


def oven_script():
    s = Script()
    s.close_book()
    s.at(1.0)
    pot_of_filling(s)
    # The raw pastry from its board, into the oven with the left hand until it has baked.
    s.walk(POT_IN_OVEN_Z - PASTRY_Z, key="d")
    s.wait(0.3).click("left")
    s.wait(0.3).walk(PASTRY_Z - (CHAMBER_Z - HAND_SIDE_Z), key="d")
    into_the_oven(s)
    s.wait(0.3).let_go("left")                         # onto the chamber's floor
    s.wait(0.3).look(15, speed=30)                     # into the chamber: the pastry over the flames
    s.wait(10.0).click("left")                         # baked: out again, well before it burns
    s.wait(0.3).look(-15, speed=30)
    back_from_the_oven(s, stand=False)
    s.walk(0.5, key="s")
    s.look(25)                                         # the flames in the chamber, at eye height
    s.wait(2.0)
    return s


# Batter by keyboard. The bowl stands at the front of the stand beside the work table's east end,
# the spoon and the egg tray east of it. Standing against the table or the stand (z -9.87) he
# reaches 0.3 m in; a hand takes the nearest item its reach finds.
BOWL_X = 9.39
SPOON_X = 9.62
EGG_XS = (9.8475, 9.9125, 9.8475, 9.9125)  # the tray's front two rows, nearest first
KITCHEN_ENTRY_X = 8.52  # the map's kitchen entry, just inside the front door
ENTRY_DRIFT = 0.026  # walking south from it he comes to the table this far west
WEST_STOP_X = 7.94  # the side table's corner stops him here walking west along the table
SCOOP_STAND_Z = -5.68  # from here the walk east to the oven drifts 0.12 m south: facing the oven,
                       # his left hand is then over the pot's south wall


class Walker:
    """Sideways walks along the table, keeping track of where he stands (x, m)."""

    def __init__(self, s, x):
        self.s, self.x = s, x

    def to(self, x):
        if abs(x - self.x) > 0.02:
            self.s.walk(abs(x - self.x), key="a" if x > self.x else "d")  # facing south, "a" is east
        self.x = x

    def round_the_table(self, x, forward=0.3):
        """A step back, along to x clear of the table, and up against it again."""
        self.s.walk(0.25, key="s")
        self.to(x)
        self.s.walk(forward)


def grind_in_hand(s):
    """The pestle's hand goes in and grinds while its button stays down; three grains take about
    16 s, and the grinding stops by itself when they are gone."""
    s.key("<Mouse>/rightButton", 1)
    s.key("<Mouse>/rightButton", 0, s.t + 24.0)
    s.wait(25.0)


def map_to(s, place):
    """Opens the pause book, goes to a place by its map and closes the book again."""
    s.press("escape").wait(2.0)
    s.book_click("Root R/Map").wait(1.5)
    s.book_click("Map R/Go " + place).wait(0.5)
    s.press("escape").wait(1.0)


def hold_down(s):
    """Down on the knees and up again, the held items pressed onto what is below them."""
    s.wait(0.3).press("leftCtrl")
    s.wait(1.2).press("leftCtrl")
    s.wait(1.2)


def set_down(s, hand):
    """Down on the knees, so the held item rests on what is below it, let go, back a step and up."""
    s.press("leftCtrl")
    s.wait(1.2).let_go(hand)
    s.wait(0.3).walk(0.3, key="s")
    s.wait(0.3).press("leftCtrl")
    s.wait(1.0)


def batter_script():
    """Makes a pot of filling as oven.json does and goes by the map to the kitchen's door; then at
    the work table: three spikes into the mortar, ground, as grind.json does; the mortar held
    down onto two more (they are drawn in) and the sixth let fall into it, ground again to 6
    flour; the spoon off the bowl stand, the bowl into the right hand and the mortar poured into
    it; the bowl set down again and four eggs cracked over it; the bowl and the spoon in hand,
    stirring by keyboard until the dough appears on the board beside the oven; a scoop of filling
    from the pot, and the finger nails of the companion waiting by the oven painted with it."""
    s = Script()
    # The first start's book closed by its beginner panel's button, so that it opens on its
    # contents next time.
    s.at(1.8).book_click("Beginner Keyboard/Close").wait(0.2)
    s.press("escape").wait(0.3)
    pot_of_filling(s, heated_at=57.0 + s.t - 1.0)
    # The map's kitchen entry puts him just inside the front door, at (8.52, -7.5): from there to
    # the work table as at_the_table walks him, looking down at it.
    heading = 90.0
    map_to(s, "厨房")
    s.turn(180 - heading, speed=90)
    s.walk(-7.5 - TABLE_STAND_Z)
    s.look(25 - s.pitch)
    w = Walker(s, KITCHEN_ENTRY_X - ENTRY_DRIFT)
    # The mortar into the left hand at the table's west end, then held down onto three spikes one
    # after the other (a spike touching it is drawn in) and set down at the west end again; the
    # pestle into the right hand, the mortar into the left, ground as grind.json grinds, and the
    # pestle put down at the west end (up against the table, so that it lands on it). The same
    # again with the other three.
    w.to(MORTAR_X - HAND_SIDE)
    w.x = WEST_STOP_X                           # the side table's corner stops him short
    s.wait(0.3).click("left")                   # the mortar
    s.wait(0.8)
    for first in (0, 3):
        for i in range(first, first + 3):
            w.to(SPIKE_X + SPIKE_STEP * i - HAND_SIDE)
            s.walk(0.2)                         # up against the table
            hold_down(s)
        w.to(PESTLE_X + HAND_SIDE)
        w.x = WEST_STOP_X
        s.walk(0.2)
        set_down(s, "left")
        s.walk(0.4)
        s.wait(0.3).click("right")              # the pestle
        s.wait(0.6).click("left")               # the mortar
        s.wait(1.0)
        grind_in_hand(s)
        s.walk(0.3)
        s.wait(0.3).let_go("right")
        s.wait(1.0)
    # The bowl off the front of its stand into the right hand and the mortar poured into it.
    w.round_the_table(BOWL_X + HAND_SIDE)
    s.wait(0.3).click("right")                  # the bowl
    s.wait(1.0).click("left")                   # the mortar's action: it goes over the bowl and tips
    s.wait(3.0)
    # The empty mortar dropped on the floor a step back, the bowl set down on the stand again, four
    # eggs from the tray beside it cracked over it.
    s.walk(0.3, key="s")
    s.let_go("left")
    s.wait(0.8).walk(0.4)
    set_down(s, "right")
    for egg in EGG_XS:
        w.to(egg + HAND_SIDE)
        s.walk(0.3)
        s.wait(0.3).click("right")
        s.wait(0.3).look(-10)                   # lifted clear of the bowl's rim
        s.wait(0.3)
        w.round_the_table(BOWL_X + HAND_SIDE)
        s.look(10)
        s.wait(0.3).click("right")              # cracked: the yolk falls into the bowl
        s.wait(1.5).walk(0.3, key="s")
    # The bowl in the right hand, the spoon from beside it in the left: the spoon's hand stirs while
    # its button stays down, and the batter turns into dough.
    s.walk(0.4)
    s.wait(0.3).click("right")                  # the bowl
    s.wait(0.6)
    w.to(SPOON_X - HAND_SIDE)
    s.wait(0.3).click("left")                   # the spoon
    # The grab's press starts the mixing in the bowl's hand only, the spoon's hand still taking
    # hold; the bowl's own press ends it (with the mixing on, it does not tip the bowl out), and
    # the spoon's press starts it again in both.
    s.wait(1.0).click("right")
    s.wait(1.0)
    s.key("<Mouse>/leftButton", 1)
    s.key("<Mouse>/leftButton", 0, s.t + 15.0)
    s.wait(16.0)
    # The empty bowl down on the table, the spoon kept. North to before the oven and east up
    # against it (as pot_of_filling goes), the left hand over the pot: the spoon's end dips to its
    # near wall and takes a scoop.
    s.wait(0.3).let_go("right")
    s.wait(0.5).walk(0.3, key="s")
    w.to(8.3)                                   # west, clear of the cutting table
    s.turn(180, speed=90)                       # facing north
    s.look(10 - s.pitch)
    s.walk(COUNTER_STAND_Z - (-9.6) + 0.3)      # up against the counter's front, a known place
    s.walk(COUNTER_STAND_Z - SCOOP_STAND_Z, key="s")
    s.turn(90, speed=90)
    s.walk(AT_OVEN_X - w.x + 0.15)
    s.wait(0.5).look(12)
    s.wait(1.0).look(-12)
    # Turned round to her where she waits by the oven (about (9.3, -5.75), facing him), down on
    # his knees and looking up, which lifts his hands to her hands' height, and a step up to her:
    # the spoon's scoop touches her right palm and paints her finger nails.
    s.wait(0.5).turn(180, speed=90)
    s.press("leftCtrl")
    s.wait(1.0).look(-50)
    s.wait(0.5).walk(0.25)
    s.wait(2.0)
    return s


# The front door: its hinge at (7.1, -7.95) in the west wall, the outer handle at (7.04, 1.52, -7.07);
# the bedroom's sliding panel at x 11.15 on the bedroom side of the inner wall, its handle at
# (11.09, 1.52, -8.57) by the doorway's north jamb; the side table in the kitchen's south-west
# corner with the lantern (7.35, -9.0), the dark candle (7.35, -9.35) and the lit one (7.35, -9.65).
BEFORE_FRONT_DOOR = (6.39, -6.92)
STRAFE = 1.3  # a sideways walk covers about 1 / 1.3 of a forward one
BEFORE_SLIDING_DOOR = (10.55, -8.4)  # facing east, the right hand at the panel's handle
SOUTH_WALL_STOP_Z = -10.55  # where the kitchen's south wall stops him
SIDE_TABLE_STOP_X = 7.95    # where the side table stops him walking west, his hand over its items
DARK_CANDLE_Z, LANTERN_Z = -9.35, -9.0


def go_to(s, here, there, heading, run=True):
    """Turns toward there and walks to it; the new heading."""
    h = math.degrees(math.atan2(there[0] - here[0], there[1] - here[1]))
    if abs(h - heading) > 0.01:
        s.turn(h - heading, speed=90)
    s.wait(0.2).walk(math.hypot(there[0] - here[0], there[1] - here[1]), run=run)
    return h


def face(s, heading, to):
    if abs(to - heading) > 0.01:
        s.turn(to - heading, speed=90)
    return to


def in_by_the_front_door(s, heading, look):
    """From before the front door: faces it, looks down at its outer handle, pushes it open and
    walks in past it; the new heading."""
    heading = face(s, heading, 90)
    s.look(look)
    s.wait(0.3).click("right")              # takes the outer handle
    s.wait(0.5).walk(0.35)                  # the hand pushes the door open, in
    s.wait(0.3).click("right", shift=True)  # lets go
    s.wait(0.3).walk(0.41, key="d")          # along the doorway to its middle
    s.walk(1.39)                             # in, past the open door
    return heading


def doors_script():
    """Opens the front door by its outer handle and walks in, closes it behind by the leaf's
    handle, slides the bedroom door open by its handle, takes the dark candle off the side table
    (it lights and leaves the hand) and switches the lantern beside it on."""
    s = Script()
    s.close_book()
    s.at(1.0)
    heading = go_to(s, (0.0, -6.0), BEFORE_FRONT_DOOR, 0.0)
    heading = in_by_the_front_door(s, heading, 15)
    heading = face(s, heading, 180)          # facing the door's leaf, open against the wall
    s.wait(0.3).click("right")               # takes its handle
    s.wait(0.3)
    t0 = s.t
    s.turn(100, speed=200)                   # swings it shut behind him, letting go on the way:
    s.key("<Keyboard>/leftShift", 1, t0 + 0.15)  # it swings on and latches shut
    s.key("<Mouse>/rightButton", 1, t0 + 0.2)
    s.key("<Mouse>/rightButton", 0, t0 + 0.3)
    s.key("<Keyboard>/leftShift", 0, t0 + 0.35)
    s.wait(1.0)
    here = (8.12, -7.31)
    heading = go_to(s, here, BEFORE_SLIDING_DOOR, heading + 100, run=False)
    heading = face(s, heading, 90)
    s.wait(0.3).click("right")               # takes the sliding panel's handle
    s.wait(0.3).walk(0.9 * STRAFE, key="d")  # and slides it open along the wall after the hand
    s.wait(0.3).click("right", shift=True)   # lets go
    # On along the wall until the south wall stops him: a known place to set out from.
    s.wait(0.3).walk(2.0 * STRAFE, key="d")
    s.walk(0.3, key="s")                     # back from the inner wall
    here = (BEFORE_SLIDING_DOOR[0] - 0.3, SOUTH_WALL_STOP_Z)
    # North clear of the kitchen table, then west until the side table stops him, the right
    # hand before the dark candle.
    heading = go_to(s, here, (here[0], DARK_CANDLE_Z - HAND_SIDE), heading, run=False)
    heading = face(s, heading, -90)
    s.walk(here[0] - SIDE_TABLE_STOP_X + 0.4)
    s.wait(0.3).click("right")               # takes the dark candle: it lights and leaves the hand
    s.wait(1.5)
    s.walk((LANTERN_Z - DARK_CANDLE_Z) * STRAFE, key="d")  # to the lantern beside it
    s.wait(0.3).click("right")               # takes the lantern
    s.wait(0.8).click("right")               # its action: on
    s.wait(1.0)
    return s


# The soap on the right counter's east end (10.45, -4.35); the towel (7.3, 1.55, -5.1) on its clip
# on the kitchen's west wall beside the left counter.
SOAP = (10.45, -4.35)
SOAP_STAND_Z = -5.0      # before the counters, clear of what stands in the kitchen's middle
TOWEL_STAND_X = 7.85     # facing west, the left hand at the towel on its clip


def soap_script():
    """Walks to the soap, takes it and makes both hands soapy with the action button, puts it
    down, takes the towel off its clip and lets go of it there (it hangs again), then takes it
    again and drops it on the floor a step back (it heaps)."""
    s = Script()
    s.close_book()
    s.at(1.0)
    walk_to_kitchen(s, 7.6, SOAP_STAND_Z)
    heading = face(s, 0, 90)
    s.walk(SOAP[0] - HAND_SIDE - 7.6)       # east along the counters
    heading = face(s, heading, 0)
    s.look(15)
    s.wait(0.3).click("right")               # takes the soap
    s.wait(0.8).click("right")               # its action: both hands soapy
    s.wait(2.0).click("right", shift=True)   # puts it down on the counter
    heading = face(s, heading, -90)
    s.wait(0.3).walk(SOAP[0] - HAND_SIDE - TOWEL_STAND_X)  # west along the counters to the towel
    s.wait(0.3).click("left")                # takes the towel off its clip
    s.wait(1.0).click("left", shift=True)    # lets go of it beside the clip: it hangs again
    s.wait(1.0).click("left")                # takes it again
    s.wait(0.5).walk(1.0, key="s")           # a step back into the kitchen
    s.wait(0.3).click("left", shift=True)    # lets it fall to the floor: it heaps
    s.wait(0.5).look(30)                     # down at it
    s.wait(2.0)
    return s


# Round the crate at the canyon's middle (a 1 m box at the origin), far enough out for her to follow.
ROUND_THE_CRATE = [(-1.6, -1.6), (-1.6, 1.6), (1.6, 1.6), (1.6, -1.6)]


ONTO_HER = (20.1, 5.2)  # his turn and look from the start onto her at her first-start spot


def select_her(s):
    """Turns onto her at her first-start spot and selects her with a short point; his heading."""
    heading, pitch = ONTO_HER
    s.turn(heading, speed=60)
    s.look(pitch)
    s.wait(0.2).click("left")       # a short point selects her
    return heading


def beckon_script():
    """After her donut, selects her with a short point, waves and beckons as gestures.json does,
    walks round the crate with her after him, then runs off south, far enough that she runs after
    him, and on to the front door, opens it by its outer handle and walks in: she follows him
    through the doorway."""
    s = Script(start_pitch=10.0)
    s.close_book()
    s.after_her_donut()
    s.at(1.0)
    heading = select_her(s)
    s.wait(0.7).press("r")          # waves
    s.wait(1.5).press("f")          # beckons: she follows
    s.wait(0.8)
    here = (0.0, -6.0)
    for there in ROUND_THE_CRATE:                                   # walks round the crate, she after him
        heading = go_to(s, here, there, heading, run=False)
        here = there
    heading = go_to(s, here, (0.0, -14.0), heading)                 # runs off: far behind, she runs
    heading = go_to(s, (0.0, -14.0), BEFORE_FRONT_DOOR, heading)
    heading = in_by_the_front_door(s, heading, 9.8)
    s.look(-15)
    s.walk(2.0, run=True)                    # on into the house
    s.wait(3.0)
    return s


# The cutting table by the kitchen's east wall: the knife lies at its east end, blade west, the
# cantaloupe west of its middle, so both halves of a cut stay on the table as they tip over.
KNIFE_AT = (10.4, -7.25)
CANTALOUPE_AT = (10.2, -7.35)
KNIFE_ROW_Z = -6.25   # between the oven and the cutting table
KNIFE_STAND_Z = -6.65
KNIFE_DOWN_STAND = (9.68, -5.75)  # where he stands after the berry's cut, the knife let go
# Measured: the strafe north from behind the table that puts the blade level with the strawberry
# on the oven's top (z -5.36; the walk in drifts it 2 cm south), and where the half that stays on
# the oven lies.
BERRY_STRAFE = 1.455
HALF_Z = -5.38
HAND_LAG = 0.048      # metres a short strafe leaves the held knife short of the walk


def knife_script():
    """Walks round the house to the bedroom window, where the right hand reaches in and pushes the
    curtain; then back round and in by the front door to the cutting table, takes the knife,
    holds it up and strafes its blade before the cantaloupe's middle and walks it in (two halves,
    which tip onto their rinds, one each way), steps back and left over the east half, looks down
    a little, which lowers the blade, and walks it on into that half. Then round to the oven and
    along its front until the blade is level with the strawberry on its top, on into it (two
    halves), lets the knife go on the floor, heats the pot as oven.json does and lets a half of
    the berry go over it: it dissolves in the hot water."""
    s = Script()
    s.close_book()
    s.at(1.0)
    here, heading = (0.0, -6.0), 0.0
    for there in ((6.0, -2.5), (13.0, -2.5), BEFORE_BEDROOM_WINDOW):
        heading = go_to(s, here, there, heading)
        here = there
    heading = face(s, heading, 180)                # facing the window
    s.wait(0.3).walk(0.3)                          # up to the wall: the hand goes in over the sill
    s.wait(2.0).walk(0.3, key="s")
    # Back round the house's north-west corner and in by the front door, pushing it open.
    for there in ((13.0, -2.5), (6.0, -2.5), (5.6, FRONT_DOOR[1]), (8.5, -7.5), (KNIFE_AT[0] + HAND_SIDE, KNIFE_ROW_Z)):
        heading = go_to(s, here, there, heading)
        here = there
    heading = face(s, heading, 180)
    s.walk(KNIFE_ROW_Z - KNIFE_STAND_Z)            # facing south, the right hand toward -x
    s.look(15)
    s.wait(0.3).click("right")                     # takes the knife: held up, its edge ahead
    s.wait(0.8).walk(KNIFE_AT[0] - CANTALOUPE_AT[0] + HAND_LAG, key="d")  # the blade before the middle
    s.wait(0.5).walk(0.09)                         # and on into it: two halves
    s.wait(0.8).walk(0.12, key="s")
    s.wait(0.3).walk(0.08, key="a")                # over the half that tipped east, about 10 cm
    s.look(10)                                     # lowers the blade to the half's cut face
    s.wait(0.3).walk(0.2)                          # and on into it: two quarters
    s.wait(1.5)
    # The strawberry on the oven's top, cut where it lies: back from the table, round west of it
    # (the blade sweeps the open kitchen, not the wall), facing the oven, along its front until
    # the blade is level with the berry, then on into it.
    s.wait(0.3).walk(0.3, key="s")
    s.turn(90, speed=90)                           # facing west
    s.walk(1.0)
    s.turn(-180, speed=90)                         # facing the oven, by the south
    s.walk(BERRY_STRAFE, key="a")
    s.look(6)                                      # the blade's edge low enough for the berry's side
    s.wait(0.3).walk(0.5)                          # the blade into the berry: two halves
    s.wait(0.8).walk(0.4, key="s")
    # The knife goes down on the floor out of the way, and the pot is heated as oven.json does.
    s.turn(90, speed=90)                           # facing south
    s.walk(0.6)
    s.wait(0.3).let_go("right")
    s.wait(0.5)
    s.look(10 - s.pitch)
    # Up against the counter's front west of the oven, a place known to the centimetre, and back
    # to where walk_to_kitchen leaves oven.json, facing north.
    heading = go_to(s, KNIFE_DOWN_STAND, (SINK_STAND_X, -5.3), 180, run=False)
    face(s, heading, 0)
    s.walk(0.5)
    s.walk(COUNTER_STAND_Z - OVEN_STAND_Z, key="s")
    # A half of the berry, from where it was cut, into the hot water.
    pot_of_filling(s, heated_at=None, fruits=(HALF_Z,))
    s.wait(1.0)
    return s


# Her recipe. Walking in by the front door on her own she pushes its leaf open and stands for good
# against its end (the navigation mesh does not know the open leaf), so he brings her in: she
# follows him through the doorway and on to before the sink, from where her way to the work table
# passes clear of the leaf.
INSIDE_THE_DOOR = (8.12, -7.31)    # where in_by_the_front_door leaves him
TABLE_POINT = (8.6, 1.3, -10.15)   # the work table's front edge, inside its pointer volume
WATCH_HER = 40.0                   # seconds he watches her start, looking at the table


def cook_script():
    """After her donut, selects her with a short point and beckons as beckon.json does, walks to the
    front door and in by it, she after him, and on to before the sink; there a short point at the
    work table sends her to cook. He watches her fetch the mortar, the wheat and the pestle and
    grind, then makes a pot of filling as oven.json does while she works her recipe."""
    s = Script(start_pitch=10.0)
    s.close_book()
    s.after_her_donut()
    s.at(1.0)
    heading = select_her(s)
    s.wait(0.7).press("f")          # beckons: she follows
    s.wait(0.8)
    s.look(-ONTO_HER[1])
    heading = go_to(s, (0.0, -6.0), BEFORE_FRONT_DOOR, heading, run=False)
    heading = in_by_the_front_door(s, heading, 15)
    s.look(-15)
    heading = go_to(s, INSIDE_THE_DOOR, (SINK_STAND_X, OVEN_STAND_Z), heading, run=False)
    s.wait(3.0)                     # she comes up behind him
    x, y, z = TABLE_POINT
    dx, dz = x - SINK_STAND_X, z - OVEN_STAND_Z
    to_table = math.degrees(math.atan2(dx, dz))
    down = math.degrees(math.atan2(EYE_Y - y, math.hypot(dx, dz))) - s.pitch
    s.turn(to_table - heading, speed=90)
    s.look(down)
    s.wait(0.3).click("left")       # a short point at the table: her cooking command
    s.wait(WATCH_HER)
    s.look(-down)
    s.turn(-to_table, speed=90)     # facing north again, before the sink
    pot_of_filling(s, heated_at=None)
    s.wait(1.0)
    return s


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "content")
    out = os.path.join(content, "input")
    sink_script().write(os.path.join(out, "sink.json"))
    cups_script().write(os.path.join(out, "cups.json"))
    wait_at_house_script().write(os.path.join(out, "wait-at-house.json"))
    sleep_script().write(os.path.join(out, "sleep.json"))
    doors_script().write(os.path.join(out, "doors.json"))
    soap_script().write(os.path.join(out, "soap.json"))
    beckon_script().write(os.path.join(out, "beckon.json"))
    grind_script().write(os.path.join(out, "grind.json"))
    eggs_script().write(os.path.join(out, "eggs.json"))
    oven_script().write(os.path.join(out, "oven.json"))
    knife_script().write(os.path.join(out, "knife.json"))
    batter_script().write(os.path.join(out, "batter.json"))
    cook_script().write(os.path.join(out, "cook.json"))
    print(f"wrote sink.json, cups.json, wait-at-house.json, grind.json, eggs.json, sleep.json, doors.json, beckon.json, oven.json, soap.json, knife.json, batter.json and cook.json to {out}")


if __name__ == "__main__":
    main()
