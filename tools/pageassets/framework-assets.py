#!/usr/bin/env python3
"""Makes the page framework's bitmaps and font under editor/web/lib with the standard library only:
lib/img/led.png, win-rotary.png and win-rotary-small.png (drawn here), and lib/font/Coolvetica.woff
(DejaVu Sans Condensed Bold from Debian's fonts-dejavu-extra, DejaVu/Bitstream Vera licence,
wrapped as WOFF 1.0).
The outputs are committed; run this again only to change them. Deterministic: no randomness."""
import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2] / "editor" / "web" / "lib"
SOURCE_FONT = Path("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf")


def write_png(path, size, pixel):
    """RGBA PNG of size x size; pixel(x, y) gives (r, g, b, a) in 0..255, sampled at pixel centres."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(max(0, min(255, int(round(c)))) for c in pixel(x + 0.5, y + 0.5))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def disc_alpha(r, radius):
    """Anti-aliased edge of a disc."""
    return max(0.0, min(1.0, radius - r + 0.5))


def knob(size, base, sheen):
    """A turned-metal knob seen from above: radial brushing, a conic sheen and a darker rim."""
    c = size / 2

    def pixel(x, y):
        dx, dy = x - c, y - c
        r = math.hypot(dx, dy)
        a = disc_alpha(r, c - 1)
        if a == 0:
            return (0, 0, 0, 0)
        angle = math.atan2(dy, dx)
        light = base + sheen * (0.5 + 0.5 * math.cos(2 * (angle + math.pi / 5)))
        light += 6 * math.sin(r * 1.7)  # turning marks
        if r > c * 0.86:
            light *= 0.55  # rim
        return (light, light, light * 1.04, 255 * a)

    return pixel


def led(size):
    """A glass lamp: dark centre, lighter lens edge and a small highlight up left."""
    c = size / 2

    def pixel(x, y):
        r = math.hypot(x - c, y - c) / c
        a = disc_alpha(r * c, c - 1)
        if a == 0:
            return (0, 0, 0, 0)
        v = 40 + 50 * r * r
        hl = math.hypot(x - c * 0.7, y - c * 0.6) / c
        v += 120 * max(0.0, 1 - hl / 0.25)
        return (v * 1.05, v * 0.95, v * 0.9, 255 * a)

    return pixel


def woff_from_sfnt(data):
    """Wraps a TrueType font as WOFF 1.0 (zlib per table where it helps)."""
    flavor, num_tables = struct.unpack(">IH", data[:6])
    tables = []
    for i in range(num_tables):
        tag, checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
        tables.append((tag, checksum, data[offset : offset + length]))
    pad = lambda n: (n + 3) & ~3
    offset = 44 + 20 * num_tables
    directory, blobs = b"", b""
    for tag, checksum, table in sorted(tables):
        packed = zlib.compress(table, 9)
        stored = packed if len(packed) < len(table) else table
        directory += struct.pack(">4sIIII", tag, offset, len(stored), len(table), checksum)
        blobs += stored + b"\0" * (pad(len(stored)) - len(stored))
        offset += pad(len(stored))
    total_sfnt = 12 + 16 * num_tables + sum(pad(len(t)) for _, _, t in tables)
    header = struct.pack(">4sIIHHIHHIIIII", b"wOFF", flavor, offset, num_tables, 0, total_sfnt, 1, 0, 0, 0, 0, 0, 0)
    return header + directory + blobs


def main():
    (ROOT / "img").mkdir(parents=True, exist_ok=True)
    (ROOT / "font").mkdir(parents=True, exist_ok=True)
    write_png(ROOT / "img" / "led.png", 96, led(96))
    write_png(ROOT / "img" / "win-rotary.png", 200, knob(200, 150, 70))
    write_png(ROOT / "img" / "win-rotary-small.png", 120, knob(120, 95, 55))
    (ROOT / "font" / "Coolvetica.woff").write_bytes(woff_from_sfnt(SOURCE_FONT.read_bytes()))


if __name__ == "__main__":
    main()
