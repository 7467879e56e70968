#!/usr/bin/env python3
"""Writes the app's songs as General MIDI files.

Each title has a mood (tempo, key, mode, progressions, instruments, groove);
the melody is drawn from a generator seeded by the title, so a build always
writes the same notes. Form: intro, A, B, A..., outro, sized so the song
lasts about 45 to 78 seconds.
"""
import argparse
import pathlib
import random
import struct
import sys
import zlib
from dataclasses import dataclass, field

TICKS = 480  # per quarter note
STEP = TICKS // 4  # one sixteenth

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
    "lydian": [0, 2, 4, 6, 7, 9, 11],
}


@dataclass
class Layer:
    role: str  # "chords" or "bass"
    program: int
    style: str
    volume: int = 90
    octave: int = 0  # shift in octaves from the role's home register
    pan: int = 64


@dataclass
class Mood:
    tempo: int
    key: int  # tonic pitch class, 0 = C
    mode: str
    prog_a: list
    prog_b: list
    lead: int
    layers: list
    drums: str = "none"
    meter: int = 4
    lead_octave: int = 5  # octave of the tonic the melody circles (5 = C5 region)
    lead_b: int = -1  # instrument for the B part, -1 keeps the lead
    density: float = 0.5
    gate: float = 0.92  # share of a note's span that sounds
    swing: bool = False
    pentatonic: bool = False
    sevenths: bool = False
    reverb: int = 60


# Songs by title. Rows 6 and 7 of the music list are ours to name:
# "Along the river" and "Anthem".
MOODS = {
    "A day to remember": Mood(
        96, 2, "major", [1, 6, 4, 5], [4, 5, 3, 6], lead=0,
        layers=[Layer("chords", 48, "block", 62), Layer("chords", 0, "arp", 72, pan=50),
                Layer("bass", 33, "pulse", 92)],
        drums="pop", density=0.45),
    "Acoustic breeze": Mood(
        104, 7, "major", [1, 5, 6, 4], [4, 1, 5, 5], lead=73,
        layers=[Layer("chords", 25, "fingerpick", 88, pan=44), Layer("bass", 32, "root", 88)],
        drums="soft", density=0.5),
    "Action": Mood(
        140, 4, "minor", [1, 6, 3, 7], [6, 7, 1, 1], lead=81, lead_b=30,
        layers=[Layer("chords", 30, "power", 82, pan=40), Layer("chords", 48, "block", 58, pan=88),
                Layer("bass", 38, "eighths", 96)],
        drums="rock", density=0.6, gate=0.8),
    "Adventure": Mood(
        120, 2, "mixolydian", [1, 7, 4, 1], [4, 5, 7, 1], lead=60, lead_b=56,
        layers=[Layer("chords", 48, "pulse", 80), Layer("chords", 61, "block", 60, pan=80),
                Layer("bass", 42, "root", 86)],
        drums="march", density=0.55),
    "African": Mood(
        108, 5, "major", [1, 4, 1, 5], [4, 4, 1, 5], lead=108, lead_b=12,
        layers=[Layer("chords", 12, "offbeat", 76, pan=40), Layer("bass", 33, "syncop", 92)],
        drums="afro", density=0.65, gate=0.7, pentatonic=True),
    "Along the river": Mood(
        84, 9, "major", [1, 3, 4, 1], [6, 4, 2, 5], lead=68,
        layers=[Layer("chords", 46, "arp", 84, pan=46), Layer("chords", 49, "block", 50, pan=82),
                Layer("bass", 32, "long", 72)],
        drums="none", density=0.4),
    "Anthem": Mood(
        116, 10, "major", [1, 5, 6, 4], [4, 1, 5, 5], lead=56, lead_b=61,
        layers=[Layer("chords", 0, "pulse", 80), Layer("chords", 48, "block", 62, pan=84),
                Layer("bass", 34, "eighths", 90)],
        drums="rock", density=0.5),
    "Art Of Silence": Mood(
        62, 2, "dorian", [1, 4, 1, 7], [6, 7, 1, 1], lead=11,
        layers=[Layer("chords", 89, "block", 78), Layer("chords", 0, "sparse", 66, pan=48),
                Layer("bass", 32, "long", 62)],
        drums="none", density=0.22, reverb=100),
    "Better days": Mood(
        100, 4, "major", [1, 5, 6, 4], [6, 4, 1, 5], lead=27,
        layers=[Layer("chords", 4, "pulse", 76), Layer("chords", 25, "strum", 70, pan=88),
                Layer("bass", 33, "pulse", 90)],
        drums="pop", density=0.5),
    "Birth of a hero": Mood(
        76, 0, "minor", [1, 6, 3, 7], [6, 7, 1, 1], lead=60, lead_b=52,
        layers=[Layer("chords", 48, "block", 84), Layer("chords", 61, "swell", 62, pan=80),
                Layer("bass", 47, "timpani", 96, octave=0), Layer("bass", 43, "long", 76)],
        drums="epic", density=0.35, reverb=90),
    "Bright": Mood(
        124, 9, "major", [1, 5, 6, 4], [2, 4, 1, 5], lead=80,
        layers=[Layer("chords", 88, "block", 64), Layer("chords", 81, "stab", 60, pan=84),
                Layer("bass", 38, "octave", 90)],
        drums="dance", density=0.6, gate=0.7),
    "Buddy": Mood(
        112, 5, "major", [1, 4, 5, 1], [4, 1, 2, 5], lead=78,
        layers=[Layer("chords", 24, "strum", 86, pan=44), Layer("bass", 32, "root", 88)],
        drums="claps", density=0.55),
    "Cute": Mood(
        128, 0, "major", [1, 6, 4, 5], [4, 5, 1, 1], lead=9, lead_b=13,
        layers=[Layer("chords", 45, "pizz", 84), Layer("bass", 70, "root", 74, octave=1)],
        drums="soft", density=0.6, gate=0.5),
    "Deepblue": Mood(
        80, 3, "dorian", [1, 4, 1, 4], [6, 7, 4, 5], lead=11, lead_b=65,
        layers=[Layer("chords", 4, "lazy", 78), Layer("chords", 91, "block", 52, pan=84),
                Layer("bass", 35, "pulse", 90)],
        drums="lofi", density=0.4, swing=True, sevenths=True),
    "Groove": Mood(
        100, 4, "dorian", [1, 4, 1, 4], [6, 7, 1, 1], lead=65,
        layers=[Layer("chords", 7, "stab", 80, pan=44), Layer("chords", 61, "hits", 64, pan=84),
                Layer("bass", 36, "syncop", 98)],
        drums="funk", density=0.55, gate=0.75, sevenths=True),
    "Happiness": Mood(
        118, 7, "major", [1, 4, 5, 4], [6, 4, 1, 5], lead=56,
        layers=[Layer("chords", 0, "pulse", 80), Layer("chords", 61, "stab", 66, pan=84),
                Layer("bass", 33, "octave", 90)],
        drums="pop", density=0.6, gate=0.8),
    "Heartbreaking": Mood(
        66, 9, "minor", [1, 6, 3, 7], [4, 1, 6, 5], lead=42, lead_b=40,
        layers=[Layer("chords", 0, "arp", 80), Layer("chords", 49, "block", 60, pan=84),
                Layer("bass", 32, "long", 66)],
        drums="none", density=0.35, lead_octave=4, reverb=90),
    "Small guitar": Mood(
        92, 2, "major", [1, 4, 6, 5], [4, 5, 1, 1], lead=24,
        layers=[Layer("chords", 24, "fingerpick", 84, pan=50)],
        drums="none", density=0.45, gate=0.85),
    "Smile": Mood(
        120, 0, "major", [1, 5, 4, 5], [6, 4, 1, 5], lead=79,
        layers=[Layer("chords", 12, "offbeat", 78, pan=44), Layer("chords", 25, "strum", 62, pan=84),
                Layer("bass", 33, "pulse", 88)],
        drums="claps", density=0.55),
    "Sunny": Mood(
        96, 9, "major", [1, 4, 5, 4], [2, 5, 1, 1], lead=114,
        layers=[Layer("chords", 27, "skank", 80, pan=44), Layer("chords", 16, "block", 52, pan=84),
                Layer("bass", 33, "reggae", 94)],
        drums="reggae", density=0.5, gate=0.8),
    "Sweet": Mood(
        88, 3, "major", [1, 6, 2, 5], [4, 3, 2, 5], lead=11, lead_b=66,
        layers=[Layer("chords", 5, "lazy", 76), Layer("bass", 32, "walk", 88)],
        drums="brush", density=0.45, swing=True, sevenths=True),
    "Tenderness": Mood(
        72, 5, "major", [1, 6, 4, 5], [2, 5, 1, 1], lead=40, lead_b=73, meter=3,
        layers=[Layer("chords", 0, "waltz", 78), Layer("chords", 49, "block", 54, pan=84),
                Layer("bass", 32, "waltzbass", 74)],
        drums="none", density=0.45, reverb=80),
}

# Drum grooves on a sixteenth grid. X loud, x medium, o soft, . rest.
GROOVES = {
    "pop": {36: "X.....x.X.......", 38: "....X.......X...", 42: "x.o.x.o.x.o.x.o."},
    "rock": {36: "X.x...x.X.x...x.", 38: "....X.......X...", 42: "X.x.X.x.X.x.X.x."},
    "soft": {36: "x.......x.......", 37: "....o.......o...", 42: "o.o.o.o.o.o.o.o."},
    "march": {36: "X.......X.......", 38: "....x..o....x.oo", 42: "o.o.o.o.o.o.o.o."},
    "dance": {36: "X...X...X...X...", 39: "....x.......x...", 46: "..x...x...x...x.",
              42: "o...o...o...o..."},
    "afro": {36: "X..x..X...x.X...", 64: "..x...x..x....x.", 63: "x..o.x..x.o.x..o",
             70: "oxoxoxoxoxoxoxox", 75: "x..x..x...x.x..."},
    "lofi": {36: "X......x..X.....", 38: "....X.......X...", 42: "x.o.x.o.x.o.x.o."},
    "funk": {36: "X.....x...X..x..", 38: "....X..o.o..X..o", 42: "xoxoxoxoxoxoxoxo"},
    "brush": {36: "o.......o.......", 38: "....o.......o...", 51: "x...x.ox..x.x.ox",
              44: "....x.......x..."},
    "epic": {41: "X.....x.X.......", 45: "........x.x.x...", 38: "............X..."},
    "reggae": {36: "........X.......", 37: "........x.......", 42: "x.x.x.x.x.x.x.x."},
    "claps": {36: "x.......x.......", 39: "....x.......x...", 70: "o.x.o.x.o.x.o.x."},
}
HIT = {"X": 112, "x": 88, "o": 58}
CRASH, SNARE = 49, 38


class Track:
    def __init__(self, channel):
        self.channel = channel
        self.events = []  # (tick, order, bytes); note-offs sort before note-ons

    def program(self, program, volume, pan, reverb):
        ch = self.channel
        self.events += [(0, 0, bytes([0xC0 | ch, program])),
                        (0, 0, bytes([0xB0 | ch, 7, volume])),
                        (0, 0, bytes([0xB0 | ch, 10, pan])),
                        (0, 0, bytes([0xB0 | ch, 91, reverb])),
                        (0, 0, bytes([0xB0 | ch, 93, 20]))]

    def note(self, start, length, pitch, velocity):
        pitch = max(0, min(127, pitch))
        velocity = max(1, min(127, int(velocity)))
        start = max(0, int(start))
        end = start + max(1, int(length))
        self.events.append((start, 2, bytes([0x90 | self.channel, pitch, velocity])))
        self.events.append((end, 1, bytes([0x80 | self.channel, pitch, 0])))


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track_chunk(events, end_tick):
    data, last = bytearray(), 0
    for tick, _, payload in sorted(events, key=lambda e: (e[0], e[1])):
        data += vlq(tick - last) + payload
        last = tick
    data += vlq(max(0, end_tick - last)) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def write_midi(path, tempo, meter, tracks, end_tick):
    conductor = [(0, 0, b"\xff\x51\x03" + struct.pack(">I", 60_000_000 // tempo)[1:]),
                 (0, 0, bytes([0xFF, 0x58, 4, meter, 2, 24, 8]))]
    chunks = [track_chunk(conductor, end_tick)] + [track_chunk(t.events, end_tick) for t in tracks]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), TICKS)
    path.write_bytes(header + b"".join(chunks))


class Song:
    def __init__(self, title, mood):
        self.title, self.m = title, mood
        self.rng = random.Random(zlib.crc32(title.encode("utf-8")))
        self.scale = SCALES[mood.mode]
        self.bar = mood.meter * TICKS
        self.steps = mood.meter * 4  # sixteenths in a bar

    # --- harmony ---------------------------------------------------------
    def degree_pitch(self, degree, octave):
        """Pitch of a scale degree (1-based, may exceed 7) in a MIDI octave."""
        index = degree - 1
        return 12 * (octave + 1) + self.m.key + self.scale[index % 7] + 12 * (index // 7)

    def chord(self, degree):
        """Pitch classes above the root, as semitone offsets from the root."""
        root = self.degree_pitch(degree, 0)
        tones = [self.degree_pitch(degree + k, 0) - root for k in (0, 2, 4)]
        if self.m.sevenths:
            tones.append(self.degree_pitch(degree + 6, 0) - root)
        return root % 12, tones

    def voicing(self, degree, previous, center=60):
        """Close voicing nearest the previous one, so chords move smoothly."""
        root, tones = self.chord(degree)
        target = sum(previous) / len(previous) if previous else center
        best = None
        for inversion in range(len(tones)):
            notes = sorted(root + t + (12 if i < inversion else 0) for i, t in enumerate(tones))
            for shift in range(-2, 3):
                shifted = [n + 12 * (shift + center // 12) for n in notes]
                score = abs(sum(shifted) / len(shifted) - target) + abs(shifted[0] - center) * 0.3
                if best is None or score < best[0]:
                    best = (score, shifted)
        return best[1]

    # --- form ------------------------------------------------------------
    def form(self):
        seconds_per_bar = self.m.meter * 60 / self.m.tempo
        options = [
            [("intro", 4), ("A", 8), ("B", 8), ("A", 8), ("B", 8), ("A", 8), ("outro", 2)],
            [("intro", 4), ("A", 8), ("B", 8), ("A", 8), ("outro", 2)],
            [("intro", 2), ("A", 8), ("B", 8), ("A", 8), ("outro", 2)],
            [("intro", 2), ("A", 8), ("B", 8), ("outro", 2)],
            [("intro", 2), ("A", 8), ("outro", 2)],
        ]
        for option in options:
            if sum(bars for _, bars in option) * seconds_per_bar <= 76:
                return option
        return options[-1]

    def chords_for(self, part, bars):
        prog = self.m.prog_b if part == "B" else self.m.prog_a
        if part in ("intro",):
            prog = self.m.prog_a
        if part == "outro":
            return [1] * bars
        return [prog[i % len(prog)] for i in range(bars)]

    # --- melody ------------------------------------------------------------
    def rhythm(self, bars, density):
        """Onsets and lengths (in sixteenths) of a phrase, from a motif."""
        motif_len = self.steps * 2
        onsets = [0]
        for step in range(2, motif_len, 2):
            strong = step % 4 == 0
            chance = density * (1.3 if strong else 0.8)
            if self.rng.random() < chance:
                onsets.append(step)
        if self.rng.random() < density * 0.5:  # a pickup sixteenth
            onsets.append(self.rng.choice(range(3, motif_len, 4)))
        onsets = sorted(set(onsets))
        pattern = []
        for i in range(0, bars * self.steps, motif_len):
            pattern += [i + o for o in onsets if i + o < bars * self.steps]
        # The phrase breathes at its end: one long note, then rest.
        final = (bars - 1) * self.steps
        pattern = [o for o in pattern if o < final] + [final]
        lengths = [b - a for a, b in zip(pattern, pattern[1:])] + [self.steps]
        return list(zip(pattern, lengths))

    def lead_home(self):
        """Tonic the melody circles; keys from G up sit an octave lower."""
        return 12 * (self.m.lead_octave + 1) + self.m.key - (12 if self.m.key >= 7 else 0)

    def scale_pitches(self, low, high):
        degrees = [0, 1, 2, 4, 5] if self.m.pentatonic else range(7)
        steps = [self.scale[d] for d in degrees]
        return [p for p in range(low, high + 1) if (p - self.m.key) % 12 in steps]

    def melody(self, chords, density, lift):
        home = self.lead_home() + lift
        palette = self.scale_pitches(home - 5, home + 14)
        notes, pitch = [], home + self.rng.choice([0, 4, 7]) - (4 if lift else 0)
        pitch = min(palette, key=lambda p: abs(p - pitch))
        for onset, length in self.rhythm(len(chords), density):
            bar, step = divmod(onset, self.steps)
            root, tones = self.chord(chords[bar])
            chord_pcs = {(root + t) % 12 for t in tones}
            strong = step % (self.steps // 2 if self.m.meter == 4 else self.steps) == 0
            last = onset == (len(chords) - 1) * self.steps
            if last:
                goal = {root % 12} if chords[bar] == 1 else chord_pcs
                pitch = min((p for p in palette if p % 12 in goal), key=lambda p: abs(p - pitch))
            elif strong or self.rng.random() < 0.35:
                leap = self.rng.choice([-5, -3, -2, 0, 2, 3, 5])
                leap += (home + 4 - pitch) // 4  # drift back toward the middle
                candidates = [p for p in palette if p % 12 in chord_pcs]
                pitch = min(candidates, key=lambda p: abs(p - (pitch + leap)))
            else:
                i = palette.index(min(palette, key=lambda p: abs(p - pitch)))
                move = self.rng.choice([-2, -1, -1, 1, 1, 2])
                if abs(pitch - home - 4) > 7:
                    move = -abs(move) if pitch > home + 4 else abs(move)
                if i + move < 0 or i + move >= len(palette):
                    move = -move
                pitch = palette[i + move]
            notes.append((onset, length, pitch, strong))
        return notes

    def place_melody(self, track, start, phrase, accent):
        for onset, length, pitch, strong in phrase:
            t = start + self.swung(onset)
            velocity = accent + (10 if strong else 0) + self.rng.randint(-6, 6)
            track.note(t, length * STEP * self.m.gate, pitch, velocity)

    def swung(self, step):
        tick = step * STEP
        if self.m.swing and step % 4 == 2:
            tick += TICKS // 6
        return tick + self.rng.randint(-6, 6)

    # --- accompaniment ----------------------------------------------------
    def chord_bar(self, track, layer, start, degree, voicing, part):
        s, m, rng = self.steps, self.m.meter, self.rng
        vel = 70 if part == "intro" else 80
        style = layer.style
        shift = 12 * layer.octave
        # The chord's own root under the voicing, whatever its inversion.
        low = voicing[0] - 1 - (voicing[0] - 1 - self.chord(degree)[0]) % 12

        def hit(step, length, pitches, v, spread=0):
            for i, p in enumerate(pitches):
                track.note(start + self.swung(step) + i * spread, length * STEP, p + shift,
                           v + rng.randint(-5, 5))

        if style == "block" or (style == "swell" and part != "intro"):
            hit(0, s, voicing, vel - 8)
        elif style == "swell":
            hit(0, s, voicing, vel - 25)
        elif style == "pulse":
            for beat in range(m):
                hit(beat * 4, 3, voicing, vel - (0 if beat == 0 else 10))
        elif style == "power":
            root = low
            for step in range(0, s, 2):
                hit(step, 1.6, [root, root + 7, root + 12], vel + (8 if step % 8 == 0 else -4))
        elif style == "arp":
            ladder = voicing + [voicing[0] + 12, voicing[1] + 12]
            order = ladder + ladder[-2:0:-1]
            for i, step in enumerate(range(0, s, 2)):
                hit(step, 3, [order[i % len(order)]], vel - 6)
        elif style == "fingerpick":
            bass = low
            upper = voicing[1:] + [voicing[0] + 12]
            for i, step in enumerate(range(0, s, 2)):
                note = bass if i % 4 == 0 else (bass + 7 if i % 4 == 2 else upper[(i // 2) % len(upper)])
                hit(step, 4, [note], vel - (0 if i % 4 == 0 else 10))
        elif style == "strum":
            pattern = "D.D.UDU." if m == 4 else "D.D.D."
            for i, c in enumerate(pattern):
                if c == "D":
                    hit(i * 2, 2, [low] + voicing, vel - 4, spread=12)
                elif c == "U":
                    hit(i * 2, 1.5, list(reversed(voicing)), vel - 18, spread=10)
        elif style == "offbeat":
            for step in range(2, s, 4):
                hit(step, 1.5, voicing, vel - 8)
        elif style == "skank":
            for step in range(4, s, 8):
                hit(step, 1.2, [p + 12 for p in voicing], vel - 4)
        elif style == "stab":
            for step in (0, 3, 6, 10, 12) if m == 4 else (0, 3, 8):
                hit(step, 1, voicing, vel - 6)
        elif style == "hits":
            if part != "intro":
                hit(0, 2, [p + 12 for p in voicing], vel)
                hit(7, 1, [p + 12 for p in voicing], vel - 10)
        elif style == "pizz":
            for beat in range(m):
                notes = voicing if beat % 2 else [low, low + 12]
                hit(beat * 4, 1.5, notes, vel - 4)
        elif style == "lazy":
            hit(0, 6, voicing, vel - 8)
            hit(6, 8, voicing, vel - 14)
        elif style == "sparse":
            if part != "intro":
                for step in (0, 6, 10):
                    hit(step, 6, [rng.choice(voicing) + 12], vel - 20)
        elif style == "waltz":
            hit(0, 4, [low], vel)
            hit(4, 3, voicing[1:], vel - 12)
            hit(8, 3, voicing[1:], vel - 14)
        else:
            raise ValueError(f"unknown chord style {style}")

    def bass_bar(self, track, layer, start, degree, next_degree, part):
        s, m, rng = self.steps, self.m.meter, self.rng
        root = self.degree_pitch(degree, 2) + 12 * layer.octave
        if root > 47 + 12 * layer.octave:
            root -= 12
        fifth = root + 7
        vel = 84 if part != "intro" else 74

        def hit(step, length, pitch, v):
            track.note(start + self.swung(step), length * STEP, pitch, v + rng.randint(-4, 4))

        style = layer.style
        if style == "root":
            hit(0, 7, root, vel)
            hit(8, 7, fifth if rng.random() < 0.5 else root, vel - 8)
        elif style == "pulse":
            hit(0, 5, root, vel)
            hit(6, 3, root, vel - 10)
            hit(10, 5, fifth if degree != next_degree else root + 12, vel - 6)
        elif style == "eighths":
            for step in range(0, s, 2):
                hit(step, 1.7, root, vel + (8 if step % 8 == 0 else -6))
        elif style == "octave":
            for step in range(0, s, 2):
                hit(step, 1.4, root + (12 if step % 4 == 2 else 0), vel - (0 if step % 4 == 0 else 8))
        elif style == "syncop":
            pattern = [(0, 3, 0), (3, 1, 12), (6, 2, 7), (8, 2, 0), (10, 1, 10), (13, 2, 12)]
            for step, length, interval in pattern:
                hit(step, length, root + interval, vel - (0 if step == 0 else 8))
        elif style == "walk":
            target = self.degree_pitch(next_degree, 2)
            if target > 47:
                target -= 12
            line = [root, root + 4 if 4 in self.chord(degree)[1] else root + 3, fifth,
                    target + (1 if target < fifth else -1)]
            for beat, pitch in enumerate(line[:m]):
                hit(beat * 4, 3.6, pitch, vel - (0 if beat == 0 else 8))
        elif style == "reggae":
            hit(0, 3, root, vel)
            hit(6, 2, root, vel - 10)
            hit(8, 3, fifth, vel - 4)
            hit(12, 2, root + 12, vel - 12)
        elif style == "long":
            hit(0, s, root, vel - 6)
        elif style == "timpani":
            if part != "intro":
                hit(0, 4, root, vel + 10)
                if rng.random() < 0.5:
                    hit(s - 2, 1, root, vel - 20)
                    hit(s - 1, 1, root, vel - 10)
        elif style == "waltzbass":
            hit(0, 4, root, vel)
        else:
            raise ValueError(f"unknown bass style {style}")

    def drum_bar(self, track, start, part, first, fill):
        groove = GROOVES[self.m.drums]
        s = self.steps
        quiet = 0.7 if part == "intro" else 1.0
        for pitch, pattern in groove.items():
            for step in range(s):
                c = pattern[step % len(pattern)]
                if c == "." or (fill and step >= s // 2 and pitch in (38, 42, 45)):
                    continue
                track.note(start + self.swung(step), STEP, pitch,
                           HIT[c] * quiet + self.rng.randint(-8, 4))
        if first and self.m.drums not in ("soft", "brush", "lofi", "reggae"):
            track.note(start, TICKS, CRASH, 100)
        if fill:
            toms = self.m.drums in ("epic", "rock", "march")
            for step in range(s // 2, s):
                pitch = [50, 48, 47, 45, 43, 41][(step - s // 2) * 6 // (s // 2)] if toms else SNARE
                if toms or step % 2 == 0 or step >= s - 4:
                    track.note(start + step * STEP, STEP, pitch, 60 + (step - s // 2) * 6)

    # --- whole song ---------------------------------------------------------
    def write(self, path):
        m = self.m
        lead = Track(0)
        lead.program(m.lead, 100, 64, m.reverb)
        lead_b = Track(1)
        lead_b.program(m.lead_b if m.lead_b >= 0 else m.lead, 96, 70, m.reverb)
        layer_tracks = []
        channel = 2
        for layer in m.layers:
            if channel == 9:
                channel += 1
            track = Track(channel)
            track.program(layer.program, layer.volume, layer.pan, m.reverb)
            layer_tracks.append((layer, track))
            channel += 1
        drums = Track(9)
        drums.program(0, 92, 64, m.reverb // 2)

        phrases = {}
        bar_index, voicing = 0, []
        for part, bars in self.form():
            chords = self.chords_for(part, bars)
            start = bar_index * self.bar
            if part in ("A", "B"):
                if part not in phrases:
                    half = bars // 2
                    first = self.melody(chords[:half], m.density, 0 if part == "A" else 3)
                    answer = self.melody(chords[half:], m.density * 1.1, 0 if part == "A" else 3)
                    opening = [n for n in first if n[0] < self.steps * (half // 2)]
                    second = opening + [n for n in answer if n[0] >= self.steps * (half // 2)]
                    phrases[part] = (first, second, half)
                first, second, half = phrases[part]
                target = lead_b if (part == "B" and m.lead_b >= 0) else lead
                self.place_melody(target, start, first, 78)
                self.place_melody(target, start + half * self.bar, second, 82)
            if part == "outro":
                lead.note(start, bars * self.bar, self.lead_home(), 80)
            for b, degree in enumerate(chords):
                bar_start = start + b * self.bar
                next_degree = chords[b + 1] if b + 1 < len(chords) else 1
                voicing = self.voicing(degree, voicing)
                last_bar = part == "outro"
                for layer, track in layer_tracks:
                    if last_bar:
                        if b == 0:
                            pitches = voicing if layer.role == "chords" else [self.degree_pitch(1, 2)]
                            for p in pitches:
                                track.note(bar_start, bars * self.bar, p + 12 * layer.octave, 72)
                        continue
                    if layer.role == "chords":
                        self.chord_bar(track, layer, bar_start, degree, voicing, part)
                    else:
                        self.bass_bar(track, layer, bar_start, degree, next_degree, part)
                if m.drums != "none" and part in ("A", "B"):
                    self.drum_bar(drums, bar_start, part, b == 0, b == bars - 1)
                if m.drums != "none" and part == "outro" and b == 0:
                    drums.note(bar_start, TICKS, CRASH, 96)
                    drums.note(bar_start, TICKS, 36, 100)
            bar_index += bars

        end = bar_index * self.bar + TICKS * 2  # room for the last ring
        tracks = [lead, lead_b] + [t for _, t in layer_tracks] + [drums]
        write_midi(path, m.tempo, m.meter, tracks, end)
        return end * 60 / (TICKS * m.tempo)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title")
    parser.add_argument("--midi", type=pathlib.Path)
    parser.add_argument("--list", action="store_true", help="print the titles, one a line")
    args = parser.parse_args()
    if args.list:
        print("\n".join(MOODS))
        return
    if args.title not in MOODS:
        sys.exit(f"compose: no song titled {args.title!r}")
    seconds = Song(args.title, MOODS[args.title]).write(args.midi)
    print(f"{args.title}: {seconds:.1f} s")


if __name__ == "__main__":
    main()
