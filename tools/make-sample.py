#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes samples/rose.dst: a four-petal rose curve in one colour.

The header is the standard 512-byte DST header; its extents, stitch count
and end position are computed from the stitches written after it.
Usage: tools/make-sample.py [OUTPUT]
"""
import math
import sys

RADIUS = 190  # tenths of a millimetre
STEPS = 61


def points():
    # Starts and ends at the centre, where the curve passes through it.
    for k in range(STEPS + 1):
        t = math.pi / 4 + 2 * math.pi * k / STEPS
        r = RADIUS * math.cos(2 * t)
        yield round(r * math.cos(t)), round(r * math.sin(t))


# Bit of each balanced-ternary digit: (byte, x+ bit, x- bit, y+ bit, y- bit)
DIGITS = {1: (0, 0, 1, 7, 6), 9: (0, 2, 3, 5, 4), 3: (1, 0, 1, 7, 6),
          27: (1, 2, 3, 5, 4), 81: (2, 2, 3, 5, 4)}


def record(dx, dy):
    assert -121 <= dx <= 121 and -121 <= dy <= 121
    b = [0, 0, 0x03]
    for value, plus, minus in ((dx, 1, 2), (dy, 3, 4)):
        for weight in (81, 27, 9, 3, 1):
            digit = DIGITS[weight]
            if value * 2 > weight:
                b[digit[0]] |= 1 << digit[plus]
                value -= weight
            elif value * 2 < -weight:
                b[digit[0]] |= 1 << digit[minus]
                value += weight
        assert value == 0
    return bytes(b)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/rose.dst"
    pts = list(points())
    body = b""
    x = y = 0
    for px, py in pts:
        body += record(px - x, py - y)
        x, y = px, py
    stitches = len(pts)
    body += b"\x00\x00\xf3"
    xs = [p[0] for p in pts] + [0]
    ys = [p[1] for p in pts] + [0]
    fields = [
        "LA:%-16s" % "rose",
        "ST:%7d" % stitches,
        "CO:%3d" % 0,
        "+X:%5d" % max(xs),
        "-X:%5d" % -min(xs),
        "+Y:%5d" % max(ys),
        "-Y:%5d" % -min(ys),
        "AX:%s%5d" % ("+" if x >= 0 else "-", abs(x)),
        "AY:%s%5d" % ("+" if y >= 0 else "-", abs(y)),
        "MX:+%5d" % 0,
        "MY:+%5d" % 0,
        "PD:******",
    ]
    head = ("\r".join(fields) + "\r").encode("ascii") + b"\x1a"
    head += b" " * (512 - len(head))
    with open(out, "wb") as f:
        f.write(head + body)


if __name__ == "__main__":
    main()
