#!/usr/bin/env python3
"""Writes the game's small built-in sound clips into content/audio.

It also writes the companion voices: a few short syllables per kind of line (happy, angry,
sad, startled, sleepy, effort, thinking) for each voice at its own pitch, one sound set per
voice and kind in content/soundsets, and the three voice assets in content/companion/voices
that give each voice line the set of its kind; and the companion's two clap clips with
their sound set; the household props' clips (running water, filling, pouring, lids); and the
firework's (a burning fuse, two flights and two bursts) with their sound sets.

Everything is synthesised from tones and seeded noise, so running this again gives the
same files. WAV clips need only Python; the Ogg clip also needs `oggenc` (Debian
vorbis-tools) and is left as it is when oggenc is missing.

    python3 scripts/make_audio_clips.py [--out content/audio]
"""

import argparse
import json
import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import wave

RATE = 22050  # Hz; plenty for effects and keeps every file well under 100 KB


def write_wav(path, samples, rate=RATE):
    """16-bit mono PCM; samples are floats in [-1, 1]."""
    frames = bytearray()
    for s in samples:
        v = max(-1.0, min(1.0, s))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def one_pole_lowpass(samples, cutoff_hz, rate=RATE):
    a = math.exp(-2.0 * math.pi * cutoff_hz / rate)
    out, y = [], 0.0
    for s in samples:
        y = (1.0 - a) * s + a * y
        out.append(y)
    return out


def click(rng):
    # 30 ms: a bright ping with a short noise tick at its front, for UI buttons.
    n = int(0.030 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 180.0)
        tick = rng.uniform(-1, 1) * math.exp(-t * 900.0)
        out.append(env * (0.7 * math.sin(2 * math.pi * 2400 * t) + 0.3 * math.sin(2 * math.pi * 3600 * t)) + 0.5 * tick)
    out[-1] = 0.0
    return normalise(out, 0.8)


def splash(rng):
    # 0.7 s: a burst of low-passed noise that thins out, with a few bubbles rising in pitch.
    n = int(0.70 * RATE)
    noise = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 1800.0)
    bright = [rng.uniform(-1, 1) for _ in range(n)]
    bubbles = [(rng.uniform(0.05, 0.5), rng.uniform(300, 700)) for _ in range(6)]
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, t / 0.012)
        body = attack * math.exp(-t * 6.0) * noise[i] * 2.5
        spray = attack * math.exp(-t * 14.0) * bright[i] * 0.35
        b = 0.0
        for start, f0 in bubbles:
            u = t - start
            if 0.0 <= u < 0.08:
                f = f0 * (1.0 + 4.0 * u)
                b += math.sin(2 * math.pi * f * u) * math.exp(-u * 45.0) * 0.4
        out.append(body + spray + b)
    fade = int(0.02 * RATE)
    for i in range(fade):
        out[n - 1 - i] *= i / fade
    return normalise(out, 0.85)


def footstep(rng):
    # 0.16 s: a low thump falling in pitch under a short gritty scuff.
    n = int(0.16 * RATE)
    grit = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 2500.0)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 70.0 + 90.0 * math.exp(-t * 30.0)
        phase += 2 * math.pi * f / RATE
        thump = math.sin(phase) * math.exp(-t * 28.0) * min(1.0, t / 0.004)
        scuff = grit[i] * math.exp(-t * 40.0) * 1.6
        out.append(thump + scuff)
    out[-1] = 0.0
    return normalise(out, 0.8)


def impact(rng, seconds, body_hz, decay, grit_amount, peak):
    # A knock: a falling-pitch body under a burst of low-passed grit.
    n = int(seconds * RATE)
    grit = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 3000.0)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = body_hz * (1.0 + 0.6 * math.exp(-t * 40.0))
        phase += 2 * math.pi * f / RATE
        attack = min(1.0, t / 0.002)
        out.append(attack * math.exp(-t * decay) * (math.sin(phase) + grit_amount * grit[i]))
    out[-1] = 0.0
    return normalise(out, peak)


def get_up(rng):
    # 0.6 s: cloth rustling that swells and settles, with a light shuffle of feet at the end.
    n = int(0.6 * RATE)
    cloth = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 1500.0)
    out = []
    for i in range(n):
        t = i / RATE
        swell = math.sin(math.pi * t / 0.6) ** 2
        u = t - 0.45
        shuffle = math.sin(2 * math.pi * 90.0 * u) * math.exp(-u * 35.0) if u >= 0 else 0.0
        out.append(swell * cloth[i] + 0.6 * shuffle)
    out[-1] = 0.0
    return normalise(out, 0.6)


def drag_loop(rng):
    # 1 s of scraping: band-limited noise with a slow wobble; the ends are cross-faded into
    # each other so the loop has no seam.
    n = int(1.0 * RATE)
    fade = int(0.1 * RATE)
    noise = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n + fade)], 1200.0)
    body = [noise[i] * (0.8 + 0.2 * math.sin(2 * math.pi * 3.0 * i / RATE)) for i in range(n + fade)]
    out = body[:n]
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + body[n + i] * (1.0 - w)
    return normalise(out, 0.6)


def music_loop():
    # 2 s soft chord that loops seamlessly: every partial and the slow swell complete whole
    # cycles in the loop length, so the end joins the start without a click.
    seconds = 2.0
    n = int(seconds * RATE)
    partials = [(220.0, 0.45), (277.5, 0.30), (330.0, 0.30), (440.0, 0.12)]
    out = []
    for i in range(n):
        t = i / RATE
        swell = 0.75 + 0.25 * math.sin(2 * math.pi * 0.5 * t)
        out.append(swell * sum(a * math.sin(2 * math.pi * f * t) for f, a in partials))
    return normalise(out, 0.35)


MUSIC_RATE = 11025  # Hz; the extra loops are soft low chords, so half rate keeps them tiny


# The place and time-of-day tracks: (partials as (Hz, amplitude), swell Hz). Every frequency
# completes whole cycles in the 2 s loop, so each loop joins its start without a click.
MUSIC_TRACKS = {
    "music_indoor": ([(196.0, 0.45), (246.5, 0.30), (293.5, 0.25)], 0.5),
    "music_night": ([(110.0, 0.50), (164.5, 0.30), (220.0, 0.15), (261.5, 0.10)], 0.5),
    "music_onsen": ([(174.5, 0.40), (261.5, 0.30), (349.0, 0.20), (523.5, 0.06)], 1.0),
    "music_town": ([(261.5, 0.40), (329.5, 0.30), (392.0, 0.30), (523.0, 0.10)], 1.5),
    "music_suspense": ([(138.5, 0.45), (146.5, 0.35), (207.5, 0.20)], 2.0),
}


def music_track(partials, swell_hz, seconds=2.0, rate=MUSIC_RATE):
    n = int(seconds * rate)
    out = []
    for i in range(n):
        t = i / rate
        swell = 0.75 + 0.25 * math.sin(2 * math.pi * swell_hz * t)
        out.append(swell * sum(a * math.sin(2 * math.pi * f * t) for f, a in partials))
    return normalise(out, 0.35)


def chime():
    # 0.5 s two-note chime for pickups; shipped as Ogg Vorbis.
    n = int(0.5 * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        note = 880.0 if t < 0.12 else 1320.0
        u = t if t < 0.12 else t - 0.12
        env = math.exp(-u * 9.0) * min(1.0, u / 0.003)
        out.append(env * (math.sin(2 * math.pi * note * t) + 0.25 * math.sin(2 * math.pi * 2 * note * t)))
    out[-1] = 0.0
    return normalise(out, 0.7)


VOICE_RATE = 11025  # Hz; short syllables, so half rate keeps the 42 clips small

# The voices: base pitch in Hz and a vowel shift (formants scale with it).
VOICES = {
    "WENDREL": (330.0, 1.00),
    "VETTLE": (255.0, 0.92),
    "QUARN": (410.0, 1.08),
}

# Vowel formants (Hz, Hz) and the kinds of line: (seconds, pitch contour as (start, end)
# multipliers, vowel, roughness, syllables). Two clips per kind differ in length and vowel.
VOWELS = {"a": (800.0, 1200.0), "o": (500.0, 900.0), "i": (320.0, 2300.0), "u": (350.0, 800.0), "e": (500.0, 1800.0)}
VOICE_KINDS = {
    "happy": [(0.32, (1.00, 1.35), "a", 0.0, 2), (0.26, (1.10, 1.45), "i", 0.0, 1)],
    "angry": [(0.34, (0.95, 0.70), "o", 0.35, 1), (0.28, (0.90, 0.75), "a", 0.45, 2)],
    "sad": [(0.45, (1.10, 0.80), "u", 0.05, 1), (0.36, (1.05, 0.85), "i", 0.05, 2)],
    "startled": [(0.20, (1.30, 1.90), "a", 0.10, 1), (0.24, (1.40, 1.70), "i", 0.15, 1)],
    "sleepy": [(0.55, (0.90, 0.70), "a", 0.02, 1), (0.48, (0.85, 0.75), "o", 0.0, 1)],
    "effort": [(0.18, (0.85, 0.95), "u", 0.30, 1), (0.22, (0.95, 0.80), "e", 0.25, 1)],
    "thinking": [(0.34, (0.95, 1.25), "u", 0.0, 1), (0.30, (1.00, 0.95), "e", 0.0, 2)],
}

# Every voice line (its value) and its kind; values 27, 28 and 36 are not lines.
VOICE_LINES = {
    "angry": [0, 1, 2, 3, 4, 5, 6, 17, 24, 34, 48, 54],
    "sad": [7, 10, 31, 45, 47, 53, 55],
    "happy": [8, 15, 20, 21, 22, 23, 25, 26, 29, 30, 33, 46, 51, 58, 59],
    "thinking": [9, 18, 19, 32, 43, 44, 60],
    "startled": [11, 37, 42, 52],
    "effort": [12, 13, 14, 16, 35],
    "sleepy": [38, 39, 40, 41, 49, 50, 56, 57],
}
VOICE_SLOTS = 61


def syllables(rng, base_hz, shift, seconds, contour, vowel, rough, count, rate=VOICE_RATE):
    """A voiced sound: a pitch glide over harmonics weighted by two formants, cut into
    count syllables, with a little seeded breath noise for roughness."""
    n = int(seconds * rate)
    f1, f2 = (f * shift for f in VOWELS[vowel])
    out, phase = [], 0.0
    for i in range(n):
        u = i / n
        pitch = base_hz * (contour[0] + (contour[1] - contour[0]) * u)
        pitch *= 1.0 + 0.015 * math.sin(2 * math.pi * 5.5 * i / rate)  # a slight vibrato
        phase += 2 * math.pi * pitch / rate
        v = 0.0
        for k in range(1, 12):
            fk = k * pitch
            if fk > rate * 0.45:
                break
            w = math.exp(-((fk - f1) / 220.0) ** 2) + 0.6 * math.exp(-((fk - f2) / 300.0) ** 2) + 0.15 / k
            v += w * math.sin(k * phase)
        v += rough * rng.uniform(-1, 1)
        s = (u * count) % 1.0  # position inside the current syllable
        env = min(1.0, s / 0.08) * min(1.0, (1.0 - s) / 0.25)
        out.append(v * env)
    out[-1] = 0.0
    return normalise(out, 0.7)


def write_voices(audio_dir, content_dir):
    """The voice clips, their sound sets and the three voice assets."""
    sets_dir = os.path.join(content_dir, "soundsets")
    voices_dir = os.path.join(content_dir, "companion", "voices")
    os.makedirs(sets_dir, exist_ok=True)
    os.makedirs(voices_dir, exist_ok=True)
    rng = random.Random(6021)
    for voice, (base_hz, shift) in VOICES.items():
        low = voice.lower()
        for kind, variants in VOICE_KINDS.items():
            names = []
            for i, (seconds, contour, vowel, rough, count) in enumerate(variants):
                name = f"voice_{low}_{kind}_{i + 1}"
                path = os.path.join(audio_dir, name + ".wav")
                write_wav(path, syllables(rng, base_hz, shift, seconds, contour, vowel, rough, count), rate=VOICE_RATE)
                names.append(name)
            with open(os.path.join(sets_dir, f"voice_{low}_{kind}.json"), "w") as f:
                json.dump({"sounds": names}, f)
                f.write("\n")
        lines = [""] * VOICE_SLOTS
        for kind, values in VOICE_LINES.items():
            for v in values:
                lines[v] = f"voice_{low}_{kind}"
        path = os.path.join(voices_dir, voice + ".json")
        with open(path, "w") as f:
            f.write('{\n    "type": "%s",\n    "voiceLines": [\n' % voice)
            f.write(",\n".join('        "%s"' % line for line in lines))
            f.write("\n    ]\n}\n")
        print(f"wrote {path} and the {len(VOICE_KINDS)} sound sets of {voice}")


def clap(rng, seconds, body_hz, decay):
    """A hand clap: a sharp noise burst with a short hollow ring, decaying fast."""
    n = int(seconds * RATE)
    out, low = [], 0.0
    for i in range(n):
        t = i / RATE
        noise = rng.uniform(-1, 1)
        low += 0.35 * (noise - low)  # a little body under the crack
        ring = 0.4 * math.sin(2 * math.pi * body_hz * t)
        out.append((noise - 0.6 * low + ring) * math.exp(-decay * t))
    out[-1] = 0.0
    return normalise(out, 0.8)


def write_claps(audio_dir, content_dir):
    """The companion's clap clips and their sound set, from a generator of their own."""
    rng = random.Random(4410)
    names = []
    for i, (seconds, body_hz, decay) in enumerate([(0.12, 1150.0, 45.0), (0.1, 980.0, 55.0)]):
        name = f"clap_{i + 1}"
        write_wav(os.path.join(audio_dir, name + ".wav"), clap(rng, seconds, body_hz, decay))
        names.append(name)
    path = os.path.join(content_dir, "soundsets", "clapping.json")
    with open(path, "w") as f:
        json.dump({"sounds": names}, f)
        f.write("\n")
    print(f"wrote {path} and its {len(names)} clips")


def water_stream(rng):
    # 1 s of running water for the sink: rushing low-passed noise with a quick shimmer; the
    # ends are cross-faded into each other so the loop has no seam.
    n = int(1.0 * RATE)
    fade = int(0.1 * RATE)
    low = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n + fade)], 900.0)
    high = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n + fade)], 4000.0)
    body = [low[i] * 1.8 + high[i] * 0.5 * (0.7 + 0.3 * math.sin(2 * math.pi * 11.0 * i / RATE)) for i in range(n + fade)]
    out = body[:n]
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + body[n + i] * (1.0 - w)
    return normalise(out, 0.55)


def fill_gurgle(rng):
    # 0.5 s: water landing in a cup, bubbles rising in pitch as it fills.
    n = int(0.5 * RATE)
    noise = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 1400.0)
    bubbles = [(rng.uniform(0.0, 0.42), rng.uniform(350, 650)) for _ in range(9)]
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / 0.02) * (1.0 - t / 0.5)
        b = 0.0
        for start, f0 in bubbles:
            u = t - start
            if 0.0 <= u < 0.06:
                b += math.sin(2 * math.pi * f0 * (1.0 + 6.0 * u + t) * u) * math.exp(-u * 60.0) * 0.5
        out.append(env * (noise[i] * 1.2 + b))
    out[-1] = 0.0
    return normalise(out, 0.6)


def powder_hiss(rng):
    # 0.45 s: flour sliding out of a jar, a soft sandy hiss.
    n = int(0.45 * RATE)
    noise = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 3200.0)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / 0.04) * math.exp(-t * 4.0)
        out.append(env * noise[i] * (0.8 + 0.2 * rng.uniform(-1, 1)))
    out[-1] = 0.0
    return normalise(out, 0.45)


def write_props(audio_dir):
    """The household props' clips, from a generator of their own."""
    rng = random.Random(4913)
    clips = {
        "water_stream": water_stream(rng),
        "fill_water": fill_gurgle(rng),
        "pour_flour": powder_hiss(rng),
        "lid_on": impact(rng, 0.10, 420.0, 45.0, 0.5, 0.6),
        "lid_off": impact(rng, 0.08, 620.0, 60.0, 0.3, 0.45),
    }
    for name, samples in clips.items():
        path = os.path.join(audio_dir, name + ".wav")
        write_wav(path, samples)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)")


def fuse_crackle(rng):
    # 0.5 s of a burning fuse for a loop: hiss with sharp crackles; the ends are faded into
    # each other so the loop has no seam.
    n = int(0.5 * RATE)
    fade = int(0.05 * RATE)
    hiss = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n + fade)], 5000.0)
    pops = [(rng.randrange(n + fade), rng.uniform(0.4, 1.0)) for _ in range(14)]
    body = [h * 0.35 for h in hiss]
    for at, amp in pops:
        for k in range(min(60, n + fade - at)):
            body[at + k] += amp * rng.uniform(-1, 1) * math.exp(-k / 9.0)
    out = body[:n]
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + body[n + i] * (1.0 - w)
    return normalise(out, 0.5)


def rocket_whoosh(rng, seconds, pitch):
    # A rocket's flight: a rising, then fading, band of noise over a whistle gliding up.
    n = int(seconds * RATE)
    noise = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 2500.0)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / 0.08) * (1.0 - t / seconds) ** 0.5
        phase += 2 * math.pi * pitch * (1.0 + 0.8 * t / seconds) / RATE
        out.append(env * (noise[i] * 1.4 + 0.25 * math.sin(phase)))
    out[-1] = 0.0
    return normalise(out, 0.6)


def boom(rng, seconds, body_hz):
    # A burst high up: a sharp crack, then a low rumble rolling away with crackles in it.
    n = int(seconds * RATE)
    low = one_pole_lowpass([rng.uniform(-1, 1) for _ in range(n)], 180.0)
    out = []
    for i in range(n):
        t = i / RATE
        crack = rng.uniform(-1, 1) * math.exp(-t * 40.0)
        rumble = (low[i] * 6.0 + 0.5 * math.sin(2 * math.pi * body_hz * t)) * math.exp(-t * 2.2)
        crackle = rng.uniform(-1, 1) * 0.3 * math.exp(-t * 3.0) if rng.random() < 0.02 else 0.0
        out.append(crack + rumble + crackle)
    out[-1] = 0.0
    return normalise(out, 0.9)


def write_fireworks(audio_dir, content_dir):
    """The firework's clips (fuse, flight, burst) and their sound sets, from a generator of their own."""
    rng = random.Random(6021)
    sets = {
        "firework_propel": [("firework_propel_1", rocket_whoosh(rng, 1.6, 900.0)),
                            ("firework_propel_2", rocket_whoosh(rng, 1.4, 1100.0))],
        "firework_boom": [("firework_boom_1", boom(rng, 1.8, 55.0)), ("firework_boom_2", boom(rng, 1.6, 70.0))],
    }
    write_wav(os.path.join(audio_dir, "fuse_loop.wav"), fuse_crackle(rng))
    for set_name, clips in sets.items():
        for name, samples in clips:
            write_wav(os.path.join(audio_dir, name + ".wav"), samples)
        path = os.path.join(content_dir, "soundsets", set_name + ".json")
        with open(path, "w") as f:
            json.dump({"sounds": [name for name, _ in clips]}, f)
            f.write("\n")
        print(f"wrote {path} and its {len(clips)} clips")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(root, "content", "audio"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    rng = random.Random(5150)
    clips = {
        "click": click(rng),
        "splash": splash(rng),
        "footstep": footstep(rng),
        "music_loop": music_loop(),
    }
    # Collision sounds come from their own seeded generator so the clips above stay as they were.
    hits = random.Random(7321)
    clips["impact_soft"] = impact(hits, 0.12, 180.0, 35.0, 0.6, 0.6)
    clips["impact_hard"] = impact(hits, 0.25, 120.0, 18.0, 1.4, 0.9)
    clips["drag_loop"] = drag_loop(hits)
    # The companion's body sounds, again from their own generator.
    body = random.Random(2914)
    clips["body_impact_soft"] = impact(body, 0.18, 90.0, 25.0, 0.4, 0.55)
    clips["body_impact_hard"] = impact(body, 0.30, 65.0, 12.0, 0.7, 0.9)
    clips["get_up"] = get_up(body)
    for name, samples in clips.items():
        path = os.path.join(args.out, name + ".wav")
        write_wav(path, samples)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)")
    for name, (partials, swell) in MUSIC_TRACKS.items():
        path = os.path.join(args.out, name + ".wav")
        write_wav(path, music_track(partials, swell), rate=MUSIC_RATE)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)")

    write_voices(args.out, os.path.dirname(os.path.abspath(args.out)))
    write_claps(args.out, os.path.dirname(os.path.abspath(args.out)))
    write_props(args.out)
    write_fireworks(args.out, os.path.dirname(os.path.abspath(args.out)))

    ogg = os.path.join(args.out, "chime.ogg")
    if shutil.which("oggenc"):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "chime.wav")
            write_wav(src, chime())
            subprocess.run(["oggenc", "-Q", "-q", "2", "--serial", "5150", "-o", ogg, src], check=True)
        print(f"wrote {ogg} ({os.path.getsize(ogg)} bytes)")
    else:
        print(f"oggenc not found (Debian package vorbis-tools); left {ogg} as it is")


if __name__ == "__main__":
    main()
