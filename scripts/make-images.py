#!/usr/bin/env python3
"""Draws the pictures of the shared widgets into res/images/ (standard library only):
waiting.gif, the busy overlay's animation: twelve dots on a ring, one bright dot running round with a
fading tail, on a transparent background; header_checked.png, the tick of the table header's select-all box."""
import math
import os
import struct
import sys
import zlib

SIZE = 64
DOTS = 12
FRAMES = 12
DELAY_CS = 8  # hundredths of a second per frame

# Palette: 0 transparent, 1..DOTS shades from pale to the title-bar blue (#4A8FF7).
PALE = (0xDD, 0xE8, 0xFB)
BLUE = (0x4A, 0x8F, 0xF7)


def palette():
    colours = [(0, 0, 0)]
    for i in range(DOTS):
        t = i / (DOTS - 1)
        colours.append(tuple(round(p + (b - p) * t) for p, b in zip(PALE, BLUE)))
    while len(colours) < 16:
        colours.append((0, 0, 0))
    return colours


def frame(n):
    pixels = bytearray(SIZE * SIZE)
    centre = (SIZE - 1) / 2
    ring = SIZE * 0.36
    for d in range(DOTS):
        angle = 2 * math.pi * d / DOTS - math.pi / 2
        cx = centre + ring * math.cos(angle)
        cy = centre + ring * math.sin(angle)
        age = (n - d) % DOTS          # 0 is the leading dot
        shade = DOTS - age            # 1..DOTS
        radius = SIZE * (0.05 + 0.045 * shade / DOTS)
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if 0 <= x < SIZE and 0 <= y < SIZE and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2:
                    pixels[y * SIZE + x] = shade
    return bytes(pixels)


def lzw(data, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    current = b""
    for b in data:
        candidate = current + bytes([b])
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = bytes([b])
    if current:
        emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def png(width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def tick(size=40):
    """A white tick on the title-bar blue, drawn at 40 x 40 with 4 x 4 supersampling."""
    points = [(0.22, 0.52), (0.42, 0.72), (0.78, 0.30)]
    width = 0.11
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cover = 0
            for sy in range(4):
                for sx in range(4):
                    px = (x + (sx + 0.5) / 4) / size
                    py = (y + (sy + 0.5) / 4) / size
                    for (ax, ay), (bx, by) in zip(points, points[1:]):
                        dx, dy = bx - ax, by - ay
                        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
                        if math.hypot(px - ax - t * dx, py - ay - t * dy) <= width / 2:
                            cover += 1
                            break
            a = cover / 16
            row += [round(b + (255 - b) * a) for b in BLUE] + [255]
        rows.append(row)
    return png(size, size, rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res", "images")
    with open(os.path.join(folder, "header_checked.png"), "wb") as f:
        f.write(tick())
    target = os.path.join(folder, "waiting.gif")
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", SIZE, SIZE, 0xF3, 0, 0)  # global table of 16 colours
    for colour in palette():
        gif += bytes(colour)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for n in range(FRAMES):
        gif += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, DELAY_CS, 0, 0)  # restore to background, index 0 transparent
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        gif += bytes([4]) + sub_blocks(lzw(frame(n), 4))
    gif += b"\x3B"
    with open(target, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
