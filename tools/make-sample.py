#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes samples/rose.dst: a four-petal rose curve in one colour; with
--petals, samples/page/petals.dst: six petals, each a colour block of its
own, joined by jumps, for the picture of a catalogue page.

The header is the standard 512-byte DST header; its extents, stitch count
and end position are computed from the stitches written after it.
Usage: tools/make-sample.py [--petals] [OUTPUT]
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


def record(dx, dy, top=0x03):
    assert -121 <= dx <= 121 and -121 <= dy <= 121
    b = [0, 0, top]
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


def petals():
    """(x, y, top byte) of each record: a petal's outline in each colour."""
    for k in range(6):
        if k:
            yield None, None, 0xC3  # a colour change where the pen is
        a = 2 * math.pi * k / 6
        for j in range(STEPS + 1):
            t = math.pi * j / STEPS
            r = RADIUS * math.sin(t) * (1.2 - 0.2 * math.cos(2 * t))
            u = a + (t - math.pi / 2) * 0.5
            yield round(r * math.cos(u)), round(r * math.sin(u)), 0x83 if j == 0 else 0x03


def main():
    args = sys.argv[1:]
    flower = args[:1] == ["--petals"]
    args = args[1:] if flower else args
    out = args[0] if args else "samples/page/petals.dst" if flower else "samples/rose.dst"
    body = b""
    x = y = 0
    stitches = 0
    xs, ys = [0], [0]
    if flower:
        for px, py, top in petals():
            if px is None:
                px, py = x, y
            while (px, py) != (x, y):
                # A jump longer than a record can move goes in steps.
                dx = max(-121, min(121, px - x))
                dy = max(-121, min(121, py - y))
                body += record(dx, dy, top)
                x, y = x + dx, y + dy
                stitches += 1
                xs.append(x)
                ys.append(y)
            if top == 0xC3:
                body += record(0, 0, top)
                stitches += 1
    else:
        for px, py in points():
            body += record(px - x, py - y)
            x, y = px, py
            stitches += 1
            xs.append(x)
            ys.append(y)
    body += b"\x00\x00\xf3"
    fields = [
        "LA:%-16s" % ("petals" if flower else "rose"),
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
