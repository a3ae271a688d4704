#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tests/page_test.py PAGE.html [--size WxH] [--min-ink FRACTION]
[--min-colours N] [--colour RRGGBB:PIXELS]...: draws the page's first
screen with tools/page-picture and checks what shows: enough pixels that
are not the page's white, at least N thread colours (a colour counts where
it fills 20 pixels exactly and is no tint of a colour counted before it, so
that the blends at edges do not; greys are text and rules), and each
--colour in as many pixels at least. Exit code 77 where there is no
Chromium."""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "page-picture")


def decode_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError("PNG of depth %d, colour type %d" % (depth, colour_type))
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def tint(p, c):
    """Whether p is c blended with white, as at the edge of a line."""
    k = min(range(3), key=lambda i: c[i])
    if c[k] == 255:
        return False
    a = (255 - p[k]) / (255 - c[k])
    return 0 < a <= 1.05 and all(abs(a * c[i] + (1 - a) * 255 - p[i]) <= 4 for i in range(3))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--size", default="1000x600")
    parser.add_argument("--min-ink", type=float, default=0.02)
    parser.add_argument("--min-colours", type=int, default=1)
    parser.add_argument("--colour", action="append", default=[])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="page_test.") as work:
        png = os.path.join(work, "page.png")
        run = subprocess.run([sys.executable, TOOL, args.page, png, args.size])
        if run.returncode == 77:
            print("page_test: no Chromium, skipped")
            return 77
        if run.returncode != 0:
            print("page_test: tools/page-picture failed with %d" % run.returncode)
            return 1
        with open(png, "rb") as f:
            width, height, rows = decode_png(f.read())

    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    total = width * height
    ink = total - counts.get((255, 255, 255), 0)
    colours = []
    for c in sorted(counts, key=lambda c: -counts[c]):
        if counts[c] >= 20 and max(c) - min(c) >= 40 and not any(tint(c, a) for a in colours):
            colours.append(c)
    print("page_test: %dx%d, %.1f%% ink, %d colours: %s" % (
        width, height, 100.0 * ink / total, len(colours),
        " ".join("%02x%02x%02x:%d" % (c + (counts[c],)) for c in colours[:24])))
    failed = False
    if ink < args.min_ink * total:
        print("page_test: FAIL: %.1f%% of the screen is not white, less than %.1f%%" % (
            100.0 * ink / total, 100 * args.min_ink))
        failed = True
    if len(colours) < args.min_colours:
        print("page_test: FAIL: %d colours, less than %d" % (len(colours), args.min_colours))
        failed = True
    for need in args.colour:
        hex_colour, pixels = need.split(":")
        c = tuple(int(hex_colour[k:k + 2], 16) for k in (0, 2, 4))
        if counts.get(c, 0) < int(pixels):
            print("page_test: FAIL: #%s in %d pixels, less than %s" % (
                hex_colour, counts.get(c, 0), pixels))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
