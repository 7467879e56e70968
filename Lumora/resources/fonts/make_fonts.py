#!/usr/bin/env python3
"""Copies the app's fonts into resources/fonts and writes fonts.json.

Reads font-table.tsv (name, source, file, licence). npm files come from the
packages scripts/setup installed; Debian files from their installed paths.
The licence in the table is checked against what the package or the font
itself states, so the credits cannot drift from the files we ship.
"""
import argparse
import json
import os
import pathlib
import shutil
import struct
import sys

FONT_SUFFIXES = {".ttf", ".otf", ".woff", ".woff2"}


def fail(message):
    sys.exit(f"make_fonts: {message}")


def read_table(path):
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 4:
            fail(f"{path}:{number}: expected 4 tab-separated fields")
        rows.append(fields)
    return rows


def sfnt_license_text(data):
    """The licence description (name ID 13) of a TrueType/OpenType font."""
    if len(data) < 12 or data[:4] not in (b"\x00\x01\x00\x00", b"OTTO", b"true"):
        return ""
    (table_count,) = struct.unpack(">H", data[4:6])
    for i in range(table_count):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag != b"name":
            continue
        _, count, strings = struct.unpack(">HHH", data[offset:offset + 6])
        for j in range(count):
            record = data[offset + 6 + 12 * j:offset + 18 + 12 * j]
            platform, _, _, name_id, length, start = struct.unpack(">HHHHHH", record)
            if name_id != 13:
                continue
            raw = data[offset + strings + start:offset + strings + start + length]
            return raw.decode("utf-16-be" if platform in (0, 3) else "latin-1", "replace")
    return ""


def stated_license(text):
    lowered = text.lower()
    if "open font license" in lowered:
        return "OFL-1.1"
    if "apache license" in lowered or "apache 2" in lowered:
        return "Apache-2.0"
    return None


def check_license(name, claimed, font_path, package_dir):
    texts = [sfnt_license_text(font_path.read_bytes())]
    if package_dir is not None:
        for candidate in ("LICENSE_FONT", "LICENSE"):
            path = package_dir / candidate
            if path.is_file():
                texts.append(path.read_text(encoding="utf-8", errors="replace"))
    for text in texts:
        stated = stated_license(text)
        if stated is not None and stated != claimed:
            fail(f"{name}: table says {claimed} but {font_path.name} states {stated}")


def locate(name, source, file, npm_root):
    kind, _, package = source.partition(":")
    if kind == "npm":
        package_dir = npm_root / package
        if not package_dir.is_dir():
            fail(f"{name}: npm package {package} is missing; run scripts/setup")
        matches = sorted(p for p in package_dir.rglob(file) if p.is_file())
        if len(matches) != 1:
            fail(f"{name}: expected one {file} in {package}, found {len(matches)}")
        return matches[0], package_dir, f"npm {package}"
    if kind == "deb":
        path = pathlib.Path(file)
        if not path.is_file():
            fail(f"{name}: {file} is missing; install Debian package {package} (scripts/setup)")
        return path, None, f"Debian {package}"
    fail(f"{name}: unknown source kind {source}")


def shipped_file_name(path):
    # The text shaper cannot read web-font containers, so those ship as TTF.
    if path.suffix in (".woff", ".woff2"):
        return path.stem + ".ttf"
    return path.name


def ship(path, target):
    if path.suffix not in (".woff", ".woff2"):
        shutil.copyfile(path, target)
        return
    from fontTools.ttLib import TTFont  # Debian python3-fonttools (+ python3-brotli)

    font = TTFont(str(path))
    font.flavor = None
    temporary = target.with_suffix(".tmp")
    font.save(str(temporary))
    os.replace(temporary, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True, type=pathlib.Path)
    parser.add_argument("--npm", required=True, type=pathlib.Path, help="node_modules folder")
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    args.out.mkdir(parents=True, exist_ok=True)
    manifest, shipped, seen = [], set(), set()
    for name, source, file, claimed in read_table(args.table):
        if name in seen:
            fail(f"{name} is listed twice")
        seen.add(name)
        path, package_dir, source_text = locate(name, source, file, args.npm)
        check_license(name, claimed, path, package_dir)
        shipped_name = shipped_file_name(path)
        if shipped_name not in shipped:
            ship(path, args.out / shipped_name)
            shipped.add(shipped_name)
        manifest.append({"postscriptName": name, "file": shipped_name,
                         "source": source_text, "license": claimed})

    # Files of an older table must not linger beside the manifest.
    for leftover in args.out.iterdir():
        if leftover.suffix in FONT_SUFFIXES and leftover.name not in shipped:
            leftover.unlink()

    temporary = args.out / "fonts.json.tmp"
    temporary.write_text(json.dumps(manifest, indent=2) + "\n", encoding="utf-8")
    os.replace(temporary, args.out / "fonts.json")


if __name__ == "__main__":
    main()
