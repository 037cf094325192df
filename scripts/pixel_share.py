#!/usr/bin/env python3
"""Prints the percentage of an image's pixels within a small distance of a colour.

    pixel_share.py <image> <RRGGBB> [<x0> <y0> <x1> <y1>]   (the region in pixels; the whole image by default)

The image is read through ImageMagick's convert as a binary PPM, so no imaging module is needed."""
import subprocess
import sys

TOLERANCE = 24  # per channel


def read_ppm(path):
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("unexpected image format")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    path, colour = sys.argv[1], sys.argv[2]
    width, height, pixels = read_ppm(path)
    x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7]) if len(sys.argv) >= 7 else (0, 0, width, height)
    x1, y1 = min(x1, width), min(y1, height)
    target = bytes.fromhex(colour)
    near = total = 0
    for y in range(y0, y1):
        row = pixels[(y * width + x0) * 3:(y * width + x1) * 3]
        for i in range(0, len(row), 3):
            total += 1
            if all(abs(row[i + c] - target[c]) <= TOLERANCE for c in range(3)):
                near += 1
    print(f"{100.0 * near / max(total, 1):.1f}")


if __name__ == "__main__":
    main()
