#!/usr/bin/env python3
"""Builds every picture of the app's resources folder.

Stickers and icons come from two SVG icon sets installed by scripts/setup
(fluent-emoji-flat, MIT; mdi, Apache-2.0); backgrounds are drawn here from
seeded random choices so every build gives the same files; "model" is the
sample photo shipped by Debian's python3-skimage. Everything is written as
SVG and rendered by rsvg-convert, several pictures at once.

Only the Python standard library is used.
"""

import argparse
import concurrent.futures
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from typing import Callable, Optional

GREEN = "#3cb157"
INK = "#2b2b2b"
WHITE = "#ffffff"

# ---------------------------------------------------------------------------
# What gets built


@dataclass
class Picture:
    name: str
    width: int  # pixels
    height: int
    scale: int  # 2 for interface pictures, 1 for backgrounds and photos
    draw: Optional[Callable[["Sources"], str]] = None  # returns SVG text
    copy: Optional[Callable[["Sources"], str]] = None  # returns a PNG path

    @property
    def file(self) -> str:
        suffix = f"@{self.scale}x" if self.scale != 1 else ""
        return f"{self.name}{suffix}.png"


class Sources:
    """The icon sets and the sample photo, loaded on first use."""

    def __init__(self, npm_dir: str, skimage_dir: str):
        self.npm_dir = npm_dir
        self.skimage_dir = skimage_dir
        self._sets: dict[str, dict] = {}

    def icon_set(self, prefix: str) -> dict:
        if prefix not in self._sets:
            path = os.path.join(self.npm_dir, "@iconify-json", prefix, "icons.json")
            if not os.path.isfile(path):
                sys.exit(f"generate_pictures: missing {path}; run scripts/setup first")
            with open(path, encoding="utf-8") as f:
                self._sets[prefix] = json.load(f)
        return self._sets[prefix]

    def icon(self, prefix: str, name: str) -> tuple[str, int, int]:
        data = self.icon_set(prefix)
        seen = set()
        while name not in data["icons"]:
            alias = data.get("aliases", {}).get(name)
            if alias is None or name in seen:
                sys.exit(f"generate_pictures: icon {prefix}:{name} not found")
            seen.add(name)
            name = alias["parent"]
        icon = data["icons"][name]
        return (icon["body"], icon.get("width", data.get("width", 16)),
                icon.get("height", data.get("height", 16)))

    def photo(self, file: str) -> str:
        path = os.path.join(self.skimage_dir, file)
        if not os.path.isfile(path):
            sys.exit(f"generate_pictures: missing {path}; install python3-skimage")
        return path


def svg_document(width: float, height: float, px_w: int, px_h: int, body: str) -> str:
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{px_w}" height="{px_h}" '
            f'viewBox="0 0 {width:g} {height:g}">{body}</svg>')


# ---------------------------------------------------------------------------
# Stickers

STICKERS = [
    "red-heart", "smiling-face-with-heart-eyes", "face-with-tears-of-joy", "star-struck",
    "smiling-face-with-sunglasses", "party-popper", "birthday-cake", "fire", "sparkles",
    "rainbow", "sun-with-face", "crescent-moon", "glowing-star", "hundred-points",
    "thumbs-up", "clapping-hands", "crown", "gem-stone", "balloon", "wrapped-gift",
    "cherry-blossom", "sunflower", "four-leaf-clover", "butterfly", "unicorn", "cat-face",
    "dog-face", "panda", "penguin", "ghost", "alien-monster", "rocket", "musical-notes",
    "camera-with-flash", "pizza", "doughnut", "soft-ice-cream", "watermelon",
    "tropical-drink", "lollipop", "collision", "kiss-mark",
]
STICKER_PIXELS = 256


def sticker(emoji: str) -> Callable[[Sources], str]:
    def draw(src: Sources) -> str:
        body, w, h = src.icon("fluent-emoji-flat", emoji)
        return svg_document(w, h, STICKER_PIXELS, STICKER_PIXELS, body)
    return draw


# ---------------------------------------------------------------------------
# Icons and buttons: one glyph of mdi on an optional disc or tile, drawn in a
# 100 x 100 box.

# Our own glyph where mdi has none that reads right: a frame darkening
# towards its edges.
VIGNETTE_GLYPH = (
    '<path fill="currentColor" fill-rule="evenodd" d="M5 4h14a3 3 0 0 1 3 3v10a3 3 0 0 1-3 3H5'
    'a3 3 0 0 1-3-3V7a3 3 0 0 1 3-3m0 2a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1V7'
    'a1 1 0 0 0-1-1z"/><path fill="currentColor" fill-opacity=".45" fill-rule="evenodd" '
    'd="M5 6h14a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1m7 2.2'
    'c-3.3 0-5.6 1.8-5.6 3.8s2.3 3.8 5.6 3.8s5.6-1.8 5.6-3.8s-2.3-3.8-5.6-3.8z"/>')


@dataclass
class Look:
    glyph_color: str
    disc: Optional[str] = None  # fill of a round background
    disc_opacity: float = 1.0
    ring: Optional[str] = None  # outline of the disc
    ring_width: float = 0.0
    tile: Optional[str] = None  # fill of a rounded-square background
    gradient: Optional[list[str]] = None  # replaces disc/tile fill
    glyph_size: float = 60.0  # glyph edge within the 100 box
    shadow: bool = False


def glyph_svg(body: str, box_w: int, box_h: int, color: str, size: float) -> str:
    scale = size / max(box_w, box_h)
    x = 50 - box_w * scale / 2
    y = 50 - box_h * scale / 2
    body = body.replace("currentColor", color)
    return f'<g transform="translate({x:.3f} {y:.3f}) scale({scale:.4f})">{body}</g>'


def compose_icon(src: Sources, glyph: str, look: Look, pixels: tuple[int, int]) -> str:
    if glyph == "vignette":
        body, bw, bh = VIGNETTE_GLYPH, 24, 24
    else:
        body, bw, bh = src.icon("mdi", glyph)
    parts = []
    fill = look.disc or look.tile
    if look.gradient:
        stops = "".join(
            f'<stop offset="{i / (len(look.gradient) - 1):.3f}" stop-color="{c}"/>'
            for i, c in enumerate(look.gradient))
        parts.append(f'<defs><linearGradient id="g" x1="0" y1="1" x2="1" y2="0">{stops}'
                     '</linearGradient></defs>')
        fill = "url(#g)"
    if look.shadow:
        parts.append('<defs><radialGradient id="s"><stop offset=".78" stop-color="#000" '
                     'stop-opacity=".28"/><stop offset="1" stop-color="#000" stop-opacity="0"/>'
                     '</radialGradient></defs><circle cx="50" cy="52" r="50" fill="url(#s)"/>')
    stroke = (f' stroke="{look.ring}" stroke-width="{look.ring_width:g}"' if look.ring else "")
    inset = 4 + look.ring_width / 2 if look.shadow else 1 + look.ring_width / 2
    if look.disc or (look.gradient and not look.tile):
        parts.append(f'<circle cx="50" cy="50" r="{50 - inset:g}" fill="{fill}" '
                     f'fill-opacity="{look.disc_opacity:g}"{stroke}/>')
    elif look.tile:
        parts.append(f'<rect x="{inset:g}" y="{inset:g}" width="{100 - 2 * inset:g}" '
                     f'height="{100 - 2 * inset:g}" rx="24" fill="{fill}"{stroke}/>')
    parts.append(glyph_svg(body, bw, bh, look.glyph_color, look.glyph_size))
    return svg_document(100, 100, pixels[0], pixels[1], "".join(parts))


def icon(name: str, points: int, glyph: str, look: Look) -> Picture:
    px = points * 2
    return Picture(name, px, px, 2,
                   draw=lambda src: compose_icon(src, glyph, look, (px, px)))


PLAIN = Look(glyph_color=INK, glyph_size=64)
SELECTED = Look(glyph_color=GREEN, disc=GREEN, disc_opacity=0.16, glyph_size=64)


def icon_pair(name: str, glyph: str) -> list[Picture]:
    # The tool bars show the plain icon and, for the chosen tool, "<name>1".
    return [icon(name, 32, glyph, PLAIN), icon(name + "1", 32, glyph, SELECTED)]


TOOLS = [("reverse", "rewind"), ("music", "music-note"), ("filters", "image-filter-vintage"),
         ("sticker", "sticker-emoji"), ("textIcon", "format-text")]
ADJUSTMENTS = [("brightness", "white-balance-sunny"), ("contrast", "contrast-circle"),
               ("saturation", "water"), ("hue", "palette"), ("sharpen", "details"),
               ("temp", "thermometer"), ("vignette", "vignette")]

LIGHT_BUTTON = Look(glyph_color=INK, disc=WHITE, ring="#d6d6d6", ring_width=3, glyph_size=50)
GREEN_BUTTON = Look(glyph_color=WHITE, disc=GREEN, glyph_size=52)
DARK_BUTTON = Look(glyph_color=WHITE, disc="#000000", disc_opacity=0.55, glyph_size=54)


def handle(name: str, glyph: str, color: str) -> Picture:
    return icon(name, 30, glyph, Look(glyph_color=WHITE, disc=color, ring=WHITE,
                                      ring_width=6, glyph_size=50))


def brand(name: str, glyph: str, colors: list[str]) -> Picture:
    look = Look(glyph_color=WHITE, glyph_size=54,
                disc=colors[0] if len(colors) == 1 else None,
                gradient=colors if len(colors) > 1 else None)
    return icon(name, 44, glyph, look)


def feature(name: str, glyph: str, colors: list[str]) -> Picture:
    return icon(name, 64, glyph, Look(glyph_color=WHITE, tile=colors[0], gradient=colors,
                                      glyph_size=50))


def thumb_circle(src: Sources) -> str:
    body = ('<defs><radialGradient id="s"><stop offset=".7" stop-color="#000" '
            'stop-opacity=".3"/><stop offset="1" stop-color="#000" stop-opacity="0"/>'
            '</radialGradient></defs><circle cx="50" cy="53" r="47" fill="url(#s)"/>'
            f'<circle cx="50" cy="50" r="38" fill="{WHITE}" stroke="{GREEN}" stroke-width="8"/>'
            f'<circle cx="50" cy="50" r="10" fill="{GREEN}"/>')
    return svg_document(100, 100, 56, 56, body)


# ---------------------------------------------------------------------------
# "No background" and "no filter" tiles


def none_tile(light: bool) -> Callable[[Sources], str]:
    def draw(src: Sources) -> str:
        w, h = 60, 80
        if light:
            # A chequerboard says "transparent": nothing behind the person.
            cells = "".join(
                f'<rect x="{x * 10}" y="{y * 10}" width="10" height="10" fill="#dcdcdc"/>'
                for y in range(8) for x in range(6) if (x + y) % 2)
            back = f'<rect width="{w}" height="{h}" fill="#f4f4f4"/>{cells}'
            mark = "#8a8a8a"
        else:
            back = ('<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1">'
                    '<stop offset="0" stop-color="#4a4a4f"/><stop offset="1" stop-color="#1e1e22"/>'
                    f'</linearGradient></defs><rect width="{w}" height="{h}" fill="url(#b)"/>')
            mark = "#f2f2f2"
        symbol = (f'<circle cx="30" cy="40" r="15" fill="none" stroke="{mark}" stroke-width="4"/>'
                  f'<line x1="19.4" y1="50.6" x2="40.6" y2="29.4" stroke="{mark}" '
                  'stroke-width="4" stroke-linecap="round"/>')
        return svg_document(w, h, w * 2, h * 2, back + symbol)
    return draw


# ---------------------------------------------------------------------------
# Backgrounds: 1080 x 1920 portrait scenes, each from its own seed.

PALETTES = [
    ["#ff9a8b", "#ff6a88", "#ff99ac", "#fcd5ce"], ["#0f2027", "#203a43", "#2c5364", "#a8e6cf"],
    ["#f7971e", "#ffd200", "#ff6f3c", "#fff3b0"], ["#5f2c82", "#49a09d", "#b993d6", "#f3e7ff"],
    ["#1a2a6c", "#b21f1f", "#fdbb2d", "#ffe8a3"], ["#43cea2", "#185a9d", "#7fd8be", "#e0fff4"],
    ["#ee9ca7", "#ffdde1", "#c471ed", "#fbeaff"], ["#000428", "#004e92", "#6dd5ed", "#dff6ff"],
    ["#fc5c7d", "#6a82fb", "#fbd3e9", "#ffffff"], ["#134e5e", "#71b280", "#d4fc79", "#f1ffe0"],
    ["#ff512f", "#dd2476", "#f09819", "#ffe0c2"], ["#2c3e50", "#4ca1af", "#c4e0e5", "#f5fbfc"],
    ["#8e2de2", "#4a00e0", "#ff6ec4", "#ffd6f5"], ["#f4c4f3", "#fc67fa", "#7f7fd5", "#e9e4ff"],
    ["#e96443", "#904e95", "#fbd786", "#fff4da"], ["#2f6f1a", "#56ab2f", "#a8e063", "#fef9d7"],
    ["#141e30", "#243b55", "#f8b500", "#fce38a"], ["#ffafbd", "#ffc3a0", "#2193b0", "#e6f7ff"],
    ["#3a1c71", "#d76d77", "#ffaf7b", "#fff0e0"], ["#00b09b", "#96c93d", "#fdfc47", "#f0fff0"],
    ["#c94b4b", "#4b134f", "#f5af19", "#ffe5b4"], ["#a1c4fd", "#c2e9fb", "#fbc2eb", "#ffffff"],
    ["#232526", "#414345", "#e0c3fc", "#8ec5fc"], ["#ff7e5f", "#feb47b", "#86a8e7", "#91eae4"],
]

BG_W, BG_H = 1080, 1920


def mix(a: str, b: str, t: float) -> str:
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


def linear(gid: str, colors: list[str], x2: float = 0, y2: float = 1, x1: float = 0,
           y1: float = 0) -> str:
    stops = "".join(f'<stop offset="{i / (len(colors) - 1):.3f}" stop-color="{c}"/>'
                    for i, c in enumerate(colors))
    return (f'<linearGradient id="{gid}" x1="{x1:g}" y1="{y1:g}" x2="{x2:g}" y2="{y2:g}">'
            f'{stops}</linearGradient>')


def glow(gid: str, color: str, opacity: float) -> str:
    return (f'<radialGradient id="{gid}"><stop offset="0" stop-color="{color}" '
            f'stop-opacity="{opacity:g}"/><stop offset="1" stop-color="{color}" '
            'stop-opacity="0"/></radialGradient>')


def bg_glows(r: random.Random, p: list[str], w: int, h: int) -> str:
    defs = linear("base", [p[0], p[1], p[2]], x2=r.uniform(0.3, 1), y2=1)
    shapes = [f'<rect width="{w}" height="{h}" fill="url(#base)"/>']
    for i in range(r.randint(4, 6)):
        defs += glow(f"g{i}", r.choice(p), r.uniform(0.45, 0.8))
        rad = r.uniform(0.3, 0.6) * w
        shapes.append(f'<circle cx="{r.uniform(0, w):.0f}" cy="{r.uniform(0, h):.0f}" '
                      f'r="{rad:.0f}" fill="url(#g{i})"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_bokeh(r: random.Random, p: list[str], w: int, h: int) -> str:
    dark = mix(p[0], "#000000", 0.55)
    defs = linear("base", [dark, mix(p[1], "#000000", 0.35), dark], x2=0.4, y2=1)
    for i, c in enumerate(p):
        defs += glow(f"b{i}", c, 0.85)
    shapes = [f'<rect width="{w}" height="{h}" fill="url(#base)"/>']
    for _ in range(70):
        rad = r.choice([r.uniform(20, 60), r.uniform(60, 140), r.uniform(140, 240)])
        shapes.append(f'<circle cx="{r.uniform(-50, w + 50):.0f}" cy="{r.uniform(-50, h + 50):.0f}" '
                      f'r="{rad:.0f}" fill="url(#b{r.randrange(4)})" '
                      f'fill-opacity="{r.uniform(0.25, 0.8):.2f}"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_stripes(r: random.Random, p: list[str], w: int, h: int) -> str:
    angle = r.choice([-30, -20, 20, 30, 45, -45])
    defs = linear("shade", ["#ffffff", "#000000"], y2=1)
    shapes = [f'<rect width="{w}" height="{h}" fill="{p[3]}"/>', f'<g transform="rotate({angle} {w / 2} {h / 2})">']
    x = -h
    i = 0
    while x < w + h:
        band = r.uniform(40, 160)
        shapes.append(f'<rect x="{x:.0f}" y="{-h}" width="{band:.0f}" height="{3 * h}" '
                      f'fill="{p[i % 3]}" fill-opacity="{r.uniform(0.7, 1):.2f}"/>')
        x += band + r.uniform(10, 60)
        i += 1
    shapes.append("</g>")
    shapes.append(f'<rect width="{w}" height="{h}" fill="url(#shade)" fill-opacity=".18"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_waves(r: random.Random, p: list[str], w: int, h: int) -> str:
    defs = linear("sky", [p[3], p[2]], y2=1)
    shapes = [f'<rect width="{w}" height="{h}" fill="url(#sky)"/>']
    layers = 6
    for k in range(layers):
        base = h * (0.35 + 0.11 * k)
        amp = r.uniform(30, 90)
        freq = r.uniform(1.0, 2.5)
        phase = r.uniform(0, 2 * math.pi)
        pts = " ".join(f"{x:.0f},{base + amp * math.sin(2 * math.pi * freq * x / w + phase):.1f}"
                       for x in range(0, w + 40, 40))
        color = mix(p[k % 2], p[(k + 1) % 3], k / layers)
        shapes.append(f'<polygon points="0,{h} {pts} {w},{h}" fill="{color}" '
                      f'fill-opacity="{0.55 + 0.07 * k:.2f}"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_rings(r: random.Random, p: list[str], w: int, h: int) -> str:
    cx, cy = r.uniform(0, w), r.uniform(0.2 * h, 0.8 * h)
    defs = glow("c", "#ffffff", 0.5)
    shapes = [f'<rect width="{w}" height="{h}" fill="{p[0]}"/>']
    rad = math.hypot(max(cx, w - cx), max(cy, h - cy)) + 60
    step = r.uniform(70, 120)
    k = 0
    while rad > 0:
        shapes.append(f'<circle cx="{cx:.0f}" cy="{cy:.0f}" r="{rad:.0f}" '
                      f'fill="{mix(p[k % 3], p[3], (k % 5) / 8)}"/>')
        rad -= step
        k += 1
    shapes.append(f'<circle cx="{cx:.0f}" cy="{cy:.0f}" r="{w * 0.5:.0f}" fill="url(#c)"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_lowpoly(r: random.Random, p: list[str], w: int, h: int) -> str:
    cols, rows = 7, 12
    dx, dy = w / cols, h / rows
    pts = [[(c * dx + (r.uniform(-0.35, 0.35) * dx if 0 < c < cols else 0),
             q * dy + (r.uniform(-0.35, 0.35) * dy if 0 < q < rows else 0))
            for c in range(cols + 1)] for q in range(rows + 1)]
    shapes = []
    for q in range(rows):
        for c in range(cols):
            a, b, cc, d = pts[q][c], pts[q][c + 1], pts[q + 1][c], pts[q + 1][c + 1]
            for tri in ((a, b, d), (a, d, cc)) if r.random() < 0.5 else ((a, b, cc), (b, d, cc)):
                mx = sum(t[0] for t in tri) / 3 / w
                my = sum(t[1] for t in tri) / 3 / h
                t = min(max(0.6 * my + 0.4 * mx + r.uniform(-0.08, 0.08), 0), 1)
                color = mix(p[0], p[1], t * 2) if t < 0.5 else mix(p[1], p[2], t * 2 - 1)
                d_pts = " ".join(f"{x:.1f},{y:.1f}" for x, y in tri)
                shapes.append(f'<polygon points="{d_pts}" fill="{color}" stroke="{color}" '
                              'stroke-width="1"/>')
    return "".join(shapes)


def bg_dots(r: random.Random, p: list[str], w: int, h: int) -> str:
    defs = linear("base", [p[0], p[1]], x2=1, y2=1)
    shapes = [f'<rect width="{w}" height="{h}" fill="url(#base)"/>']
    gap = r.choice([54, 60, 72])
    fx, fy = r.uniform(0, w), r.uniform(0, h)
    for row, y in enumerate(range(0, h + gap, gap)):
        for x in range(0, w + gap, gap):
            xx = x + (gap / 2 if row % 2 else 0)
            dist = math.hypot(xx - fx, y - fy) / math.hypot(w, h)
            rad = gap * 0.42 * (1 - dist) ** 1.5
            if rad > 1:
                shapes.append(f'<circle cx="{xx:.0f}" cy="{y}" r="{rad:.1f}" fill="{p[3]}" '
                              'fill-opacity=".55"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


def bg_hills(r: random.Random, p: list[str], w: int, h: int) -> str:
    defs = linear("sky", [p[0], p[1], p[2]], y2=1) + glow("sun", p[3], 0.9)
    sun_x, sun_y = r.uniform(0.25, 0.75) * w, r.uniform(0.3, 0.45) * h
    shapes = [f'<rect width="{w}" height="{h}" fill="url(#sky)"/>',
              f'<circle cx="{sun_x:.0f}" cy="{sun_y:.0f}" r="420" fill="url(#sun)"/>',
              f'<circle cx="{sun_x:.0f}" cy="{sun_y:.0f}" r="130" fill="{p[3]}"/>']
    for _ in range(40):
        shapes.append(f'<circle cx="{r.uniform(0, w):.0f}" cy="{r.uniform(0, 0.3 * h):.0f}" '
                      f'r="{r.uniform(1.5, 4):.1f}" fill="#ffffff" fill-opacity="{r.uniform(.3, .9):.2f}"/>')
    for k in range(4):
        top = h * (0.55 + 0.1 * k)
        d = f"M0 {h} L0 {top:.0f}"
        x = 0.0
        while x < w:
            step = r.uniform(250, 450)
            d += (f" Q{x + step / 2:.0f} {top - r.uniform(60, 220):.0f} "
                  f"{x + step:.0f} {top + r.uniform(-40, 40):.0f}")
            x += step
        d += f" L{w + 400} {h} Z"
        shapes.append(f'<path d="{d}" fill="{mix(p[1], "#000000", 0.25 + 0.17 * k)}"/>')
    return f"<defs>{defs}</defs>" + "".join(shapes)


BG_STYLES = [bg_glows, bg_bokeh, bg_stripes, bg_waves, bg_rings, bg_lowpoly, bg_dots, bg_hills]


def background(index: int) -> Callable[[Sources], str]:
    def draw(src: Sources) -> str:
        r = random.Random(f"bg{index}")
        style = BG_STYLES[(index - 1) % len(BG_STYLES)]
        return svg_document(BG_W, BG_H, BG_W, BG_H, style(r, PALETTES[index - 1], BG_W, BG_H))
    return draw


def home_background(w: int, h: int) -> Callable[[Sources], str]:
    # Drawn in points and rendered at 2x, so both screen heights get the same
    # look without stretching.
    def draw(src: Sources) -> str:
        r = random.Random("home")
        defs = linear("base", ["#1d1442", "#3b1d6e", "#7a2f8f"], x1=0.2, x2=0.8, y2=1)
        defs += glow("a", "#ff6fb5", 0.55) + glow("b", "#3cc8ff", 0.45) + glow("c", GREEN, 0.35)
        body = [f'<rect width="{w}" height="{h}" fill="url(#base)"/>',
                f'<circle cx="{0.15 * w:.0f}" cy="{0.18 * h:.0f}" r="{0.7 * w:.0f}" fill="url(#b)"/>',
                f'<circle cx="{0.95 * w:.0f}" cy="{0.5 * h:.0f}" r="{0.65 * w:.0f}" fill="url(#a)"/>',
                f'<circle cx="{0.3 * w:.0f}" cy="{0.95 * h:.0f}" r="{0.6 * w:.0f}" fill="url(#c)"/>']
        for _ in range(24):
            body.append(f'<circle cx="{r.uniform(0, w):.1f}" cy="{r.uniform(0, h):.1f}" '
                        f'r="{r.uniform(0.6, 2.2):.1f}" fill="#ffffff" '
                        f'fill-opacity="{r.uniform(0.2, 0.7):.2f}"/>')
        for k in range(3):
            base = h * (0.82 + 0.06 * k)
            pts = " ".join(f"{x},{base + 10 * math.sin(x / w * math.pi * (2 + k) + k):.1f}"
                           for x in range(0, w + 10, 10))
            body.append(f'<polygon points="0,{h} {pts} {w},{h}" fill="#ffffff" '
                        f'fill-opacity="{0.06 + 0.04 * k:.2f}"/>')
        return svg_document(w, h, w * 2, h * 2, f"<defs>{defs}</defs>" + "".join(body))
    return draw


# ---------------------------------------------------------------------------
# The full list


def pictures() -> list[Picture]:
    out: list[Picture] = []
    out.append(Picture("homebg", 750, 1334, 2, draw=home_background(375, 667)))
    out.append(Picture("homebgX", 780, 1688, 2, draw=home_background(390, 844)))
    out.append(icon("moreHome", 44, "apps", Look(glyph_color=GREEN, disc=WHITE, glyph_size=52,
                                                 shadow=True)))
    out.append(icon("playShare", 72, "play", GREEN_BUTTON))
    out.append(icon("pauseShare", 72, "pause", GREEN_BUTTON))
    for name, glyph in TOOLS + ADJUSTMENTS:
        out.extend(icon_pair(name, glyph))
    out.append(Picture("NONE2", 120, 160, 2, draw=none_tile(light=True)))
    for i in range(1, 25):
        out.append(Picture(f"bg{i}", BG_W, BG_H, 1, draw=background(i)))
    for i, emoji in enumerate(STICKERS, start=1):
        out.append(Picture(f"stkr{i}", STICKER_PIXELS, STICKER_PIXELS, 2, draw=sticker(emoji)))
    out.append(Picture("NONE", 120, 160, 2, draw=none_tile(light=False)))
    out.append(Picture("model", 512, 512, 1, copy=lambda src: src.photo("astronaut.png")))
    out.append(handle("Close", "close", "#e5484d"))
    out.append(handle("Rotate", "rotate-right", "#2f80ed"))
    out.append(handle("Flip", "flip-horizontal", "#f2994a"))
    out.append(Picture("thumbCircle", 56, 56, 2, draw=thumb_circle))
    out.append(icon("playBtn", 30, "play", Look(glyph_color=WHITE, disc=GREEN, glyph_size=56)))
    # Buttons of the scenes.
    out.append(icon("btnBack", 40, "chevron-left", LIGHT_BUTTON))
    out.append(icon("btnShare", 40, "share-variant", LIGHT_BUTTON))
    out.append(icon("btnSave", 40, "tray-arrow-down", LIGHT_BUTTON))
    out.append(icon("btnMoreApps", 40, "apps", LIGHT_BUTTON))
    out.append(icon("btnReset", 40, "restore", LIGHT_BUTTON))
    out.append(icon("btnCross", 40, "close", LIGHT_BUTTON))
    out.append(icon("btnDone", 40, "check", GREEN_BUTTON))
    out.append(icon("btnAdd", 40, "plus", GREEN_BUTTON))
    out.append(icon("btnMerge", 40, "merge", GREEN_BUTTON))
    out.append(icon("btnTrim", 30, "content-cut", DARK_BUTTON))
    out.append(brand("btnFacebook", "facebook", ["#1877f2"]))
    out.append(brand("btnInstagram", "instagram", ["#feda75", "#fa7e1e", "#d62976", "#4f5bd5"]))
    out.append(brand("btnTwitter", "twitter", ["#1d9bf0"]))
    out.append(brand("btnWhatsApp", "whatsapp", ["#25d366"]))
    out.append(brand("btnMoreShare", "dots-horizontal", ["#8e8e93"]))
    out.append(feature("homeReverse", "rewind", ["#ff5f6d", "#ffc371"]))
    out.append(feature("homePhoto", "account-box-outline", ["#2193b0", "#6dd5ed"]))
    out.append(feature("homeMerge", "filmstrip-box-multiple", ["#8e2de2", "#c471ed"]))
    out.append(feature("homeSticker", "sticker-emoji", ["#f7971e", "#ffd200"]))
    out.append(feature("homeText", "format-text", ["#11998e", "#38ef7d"]))
    out.append(feature("homeAudio", "file-music", ["#fc466b", "#3f5efb"]))
    return out


# ---------------------------------------------------------------------------
# Rendering


def render(pic: Picture, src: Sources, rsvg: str, work: str, out_dir: str) -> None:
    target = os.path.join(out_dir, pic.file)
    partial = target + ".part"
    if pic.copy:
        shutil.copyfile(pic.copy(src), partial)
    else:
        svg_path = os.path.join(work, pic.name + ".svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(pic.draw(src))
        result = subprocess.run([rsvg, "-w", str(pic.width), "-h", str(pic.height),
                                 "-f", "png", "-o", partial, svg_path],
                                capture_output=True, text=True)
        if result.returncode != 0:
            if os.path.exists(partial):
                os.remove(partial)
            raise RuntimeError(f"rsvg-convert failed for {pic.name} "
                               f"(exit {result.returncode}): {result.stderr.strip()}")
    # A picture appears under its name only once it is complete.
    os.replace(partial, target)


def read_names(path: str) -> list[str]:
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--names", required=True, help="pictures.txt, the list to build")
    parser.add_argument("--list-files", action="store_true",
                        help="print the file names that would be written and stop")
    parser.add_argument("--npm", help="node_modules folder holding @iconify-json")
    parser.add_argument("--skimage-data", default="/usr/lib/python3/dist-packages/skimage/data")
    parser.add_argument("--out", help="resources folder to fill")
    parser.add_argument("--work", help="folder for the intermediate SVG files")
    parser.add_argument("--rsvg", default="rsvg-convert")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    pics = pictures()
    wanted = read_names(args.names)
    built = [p.name for p in pics]
    if sorted(wanted) != sorted(built) or len(set(built)) != len(built):
        missing = sorted(set(wanted) - set(built))
        extra = sorted(set(built) - set(wanted))
        print(f"generate_pictures: {args.names} and the generator disagree; "
              f"not generated: {missing}, not listed: {extra}", file=sys.stderr)
        return 1
    if args.list_files:
        print(";".join(p.file for p in pics))
        return 0
    if not (args.npm and args.out):
        parser.error("--npm and --out are needed to build")

    os.makedirs(args.out, exist_ok=True)
    src = Sources(args.npm, args.skimage_data)
    for prefix in ("mdi", "fluent-emoji-flat"):
        src.icon_set(prefix)  # parsed once, before the threads share it
    with tempfile.TemporaryDirectory(dir=args.work) as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(args.jobs, 1)) as pool:
            futures = [pool.submit(render, p, src, args.rsvg, work, args.out) for p in pics]
            failures = [str(f.exception()) for f in futures if f.exception()]
    for failure in failures:
        print(f"generate_pictures: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
