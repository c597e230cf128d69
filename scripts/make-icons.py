#!/usr/bin/python3
"""Draws the Kelvo artwork and writes every icon file the build and the bundle use.

The picture is described once, in unit coordinates, and rendered at each size with
supersampling, so every size is drawn from the same geometry rather than scaled from a
bitmap. Output is byte-for-byte deterministic for a given Python and zlib.

    scripts/make-icons.py            write icons/ and resources/ images
    scripts/make-icons.py --check    fail if the files on disk differ from a fresh render
"""

import argparse
import filecmp
import math
import pathlib
import struct
import sys
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

WHITE = (255, 255, 255)
INK = (28, 36, 46)            # corner brackets
TEAL = (15, 157, 143)         # #0f9d8f, the ring drawn over at the top crossing
TEAL_DEEP = (10, 122, 111)    # the other ring, a shade deeper so the links read apart

# Geometry in units of the icon's edge (0..1, y downwards).
BRACKET_MARGIN = 0.07
BRACKET_ARM = 0.25
BRACKET_STROKE = 0.075
RING_RADIUS = 0.175
RING_STROKE = 0.085
RING_OFFSET = 0.11            # each ring's centre is this far left/right of the middle
RING_GAP = 0.035              # white cut where one ring passes over the other


class Scene:
    """The artwork's geometry, fitted to one pixel size.

    Below 64 pixels the bracket lines are snapped to whole pixels and the ring stroke kept
    wide enough to stay a solid line; at 16 pixels the crossing cut would be a grey smear,
    so the rings simply overlap there.
    """

    def __init__(self, size):
        px = 1.0 / size
        if size < 64:
            snap = lambda v, least: max(least, round(v * size)) * px
            self.margin = snap(BRACKET_MARGIN, 1)
            self.stroke = snap(BRACKET_STROKE, 1)
            self.arm = snap(BRACKET_ARM, 3)
            self.ring_stroke = max(RING_STROKE, 1.7 * px)
            self.gap = 0.0 if size <= 16 else max(RING_GAP, 0.6 * px)
        else:
            self.margin = BRACKET_MARGIN
            self.stroke = BRACKET_STROKE
            self.arm = BRACKET_ARM
            self.ring_stroke = RING_STROKE
            self.gap = RING_GAP
        self.radius = RING_RADIUS
        self.left = (0.5 - RING_OFFSET, 0.5)
        self.right = (0.5 + RING_OFFSET, 0.5)

    def _in_bracket(self, x, y):
        # Fold the four corners onto the top-left one: the brackets are mirror images.
        fx = x if x < 0.5 else 1.0 - x
        fy = y if y < 0.5 else 1.0 - y
        lo = self.margin
        hi = self.margin + self.arm
        if fx < lo or fy < lo or fx >= hi or fy >= hi:
            return False
        return fx < lo + self.stroke or fy < lo + self.stroke

    def _ring_distance(self, centre, x, y):
        dx = x - centre[0]
        dy = y - centre[1]
        return abs(math.sqrt(dx * dx + dy * dy) - self.radius)

    def colour(self, x, y):
        if self._in_bracket(x, y):
            return INK
        half = self.ring_stroke / 2
        d_left = self._ring_distance(self.left, x, y)
        d_right = self._ring_distance(self.right, x, y)
        # The left ring passes over at the upper crossing and under at the lower one,
        # which is what makes the two read as interlocked rather than merely overlapping.
        if y < 0.5:
            over, over_d, under, under_d = TEAL, d_left, TEAL_DEEP, d_right
        else:
            over, over_d, under, under_d = TEAL_DEEP, d_right, TEAL, d_left
        if over_d < half:
            return over
        if under_d < half:
            return WHITE if over_d < half + self.gap else under
        return WHITE


def render(size):
    """Returns size*size RGB tuples, row-major from the top, every pixel opaque."""
    scene = Scene(size)
    samples = max(4, 256 // size)
    step = 1.0 / (size * samples)
    offsets = [(i + 0.5) * step for i in range(samples)]
    count = samples * samples
    pixels = []
    for py in range(size):
        y0 = py / size
        for px in range(size):
            x0 = px / size
            r = g = b = 0
            for oy in offsets:
                y = y0 + oy
                for ox in offsets:
                    c = scene.colour(x0 + ox, y)
                    r += c[0]
                    g += c[1]
                    b += c[2]
            pixels.append(((2 * r + count) // (2 * count),
                           (2 * g + count) // (2 * count),
                           (2 * b + count) // (2 * count)))
    return pixels


def rgba_bytes(pixels):
    out = bytearray()
    for r, g, b in pixels:
        out += bytes((r, g, b, 255))
    return bytes(out)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            pred = _paeth(a, b, c)
        out[i] = (v - pred) & 0xFF
    return out


def _cost(filtered):
    # Sum of the bytes read as signed values: the usual guess for what deflates best.
    return sum(v if v < 128 else 256 - v for v in filtered)


def png_bytes(size, rgba):
    """A colour-type-6, 8-bit PNG; each row takes the cheapest of the five filters."""
    bpp = 4
    stride = size * bpp
    prev = bytes(stride)
    raw = bytearray()
    for y in range(size):
        row = rgba[y * stride:(y + 1) * stride]
        best = None
        for kind in range(5):
            filtered = _filter_row(kind, row, prev, bpp)
            cost = _cost(filtered)
            if best is None or cost < best[0]:
                best = (cost, kind, filtered)
        raw.append(best[1])
        raw += best[2]
        prev = row

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """An ICO whose directory lists `images` ((pixel size, PNG bytes)) in the given order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    data = b""
    for size, png in images:
        edge = 0 if size >= 256 else size   # a byte cannot hold 256: the format writes 0
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + directory + data


def icns_bytes(entries):
    """An ICNS container of PNG-backed entries ((four-letter type, PNG bytes))."""
    body = b""
    for kind, png in entries:
        body += kind + struct.pack(">I", 8 + len(png)) + png
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def build(out):
    sizes = (16, 24, 32, 48, 64, 128, 256)
    rgba = {s: rgba_bytes(render(s)) for s in sizes}
    png = {s: png_bytes(s, rgba[s]) for s in sizes}

    files = {
        "icons/32x32.png": png[32],
        "icons/128x128.png": png[128],
        "icons/128x128@2x.png": png[256],
        "icons/icon.ico": ico_bytes([(s, png[s]) for s in (16, 24, 32, 48, 64, 256)]),
        "icons/icon.icns": icns_bytes([
            (b"icp4", png[16]), (b"icp5", png[32]), (b"ic11", png[32]),
            (b"ic12", png[64]), (b"ic07", png[128]), (b"ic13", png[256]),
            (b"ic08", png[256]),
        ]),
        "icons/default-window-icon.rgba": rgba[32],
        # The executable's icon group takes its image order from this directory.
        "resources/kelvo.ico": ico_bytes([(s, png[s]) for s in (32, 16, 24, 48, 64, 256)]),
    }
    for s in (16, 24, 32, 48, 64, 256):
        files[f"resources/icon-{s}.png"] = png[s]

    assert len(files["icons/default-window-icon.rgba"]) == 32 * 32 * 4
    for name, data in files.items():
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return sorted(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="render into a temporary folder and compare with the files on disk")
    args = parser.parse_args()

    if not args.check:
        for name in build(ROOT):
            print(f"wrote {name}")
        return 0

    with tempfile.TemporaryDirectory() as tmp:
        fresh = pathlib.Path(tmp)
        stale = [name for name in build(fresh)
                 if not (ROOT / name).is_file()
                 or not filecmp.cmp(fresh / name, ROOT / name, shallow=False)]
    for name in stale:
        print(f"out of date: {name} (run scripts/make-icons.py)", file=sys.stderr)
    if stale:
        return 1
    print("icons up to date")
    return 0


if __name__ == "__main__":
    sys.exit(main())
