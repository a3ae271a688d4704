#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tests/catalogue_page_test.py VORLIN-CATALOGUE [REAL-DESIGNS]: the page
that vorlin-catalogue --html makes of a folder of designs, some under
hostile names, and of the real designs in REAL-DESIGNS where given, parsed
and drawn by a headless Chromium: a figure and an svg for each design in
the order of the names, no script, the page's Content-Security-Policy,
every name shown as its text, the true size where the header disagrees;
the page not blank, each thumbnail drawn alone not blank, and a design of
19 colour blocks in 4 colours at least. For a customer: the folder's own
name as the title, a legend once, the number of designs at the foot, in
each caption the truth first where the header lies and the header's
values after it, the colour blocks and, with --hoop, the mark of a design
that fits no hoop, each as --csv gives them, the mark drawn. Exit code 77
where there is no Chromium."""
import csv
import io
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The tests write nothing into the source tree: no __pycache__ beside them.
sys.dont_write_bytecode = True
from page_test import decode_png, tint  # noqa: E402

PICTURE = os.path.join(HERE, "..", "tools", "page-picture")
SAMPLE = os.path.join(HERE, "..", "samples", "rose.dst")


def record(dx, dy, kind=0):
    """A DST record: dx, dy within 121; kind 0 stitch, 1 jump, 2 colour."""
    b = [0, 0, 0x03 | (0x80 if kind == 1 else 0xC0 if kind == 2 else 0)]
    x_at = [(0, 0), (1, 0), (0, 2), (1, 2), (2, 2)]
    y_at = [(0, 7), (1, 7), (0, 5), (1, 5), (2, 5)]
    for value, at, down in ((dx, x_at, 1), (dy, y_at, -1)):
        for k in range(5):
            digit = ((value % 3) + 3) % 3
            digit = -1 if digit == 2 else digit
            value = (value - digit) // 3
            if digit:
                byte, bit = at[k]
                b[byte] |= 1 << (bit + (0 if digit > 0 else down))
    return bytes(b)


def header(label, st, px, mx, py, my):
    h = "LA:%-16s\rST:%7s\rCO:  1\r+X:%5s\r-X:%5s\r+Y:%5s\r-Y:%5s\r" % (
        label, st, px, mx, py, my)
    h += "AX:+    0\rAY:+    0\rMX:+    0\rMY:+    0\rPD:******\r\x1a"
    return h.encode("latin-1").ljust(512, b" ")


def bands(blocks):
    """blocks colour blocks, each a filled band 4 mm high."""
    out = b""
    for k in range(blocks):
        if k:
            out += record(0, 0, 2)
        for row in range(10):
            out += record(120, 4) if row % 2 == 0 else record(-120, 4)
    return header("bands", str(blocks * 11 - 1), "120", "0", str(blocks * 40), "0") + out + \
        b"\x00\x00\xf3"


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.figures, self.svgs, self.scripts, self.csp = 0, [], 0, None
        self.captions, self.marked, self._caption, self._in_mark = [], [], None, 0
        self._svg_start = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "figure":
            self.figures += 1
        elif tag == "svg":
            self.svgs.append(self.getpos())
        elif tag == "script":
            self.scripts += 1
        elif tag == "meta" and a.get("http-equiv", "").lower() == "content-security-policy":
            self.csp = a.get("content")
        elif tag == "figcaption":
            self._caption = ""
        elif tag == "br" and self._caption is not None:
            self._caption += "\n"
        if self._caption is not None and "t" in (a.get("class") or "").split():
            self._in_mark += 1
            self.marked.append("")

    def handle_endtag(self, tag):
        if tag == "div" and self._caption is not None:
            self._caption += "\n"
        if tag == "figcaption":
            self.captions.append(self._caption)
            self._caption = None
        elif self._in_mark and tag in ("div", "span", "b", "strong"):
            self._in_mark -= 1

    def handle_data(self, data):
        if self._caption is not None:
            self._caption += data
        if self._in_mark:
            self.marked[-1] += data


def draw(page, png, size):
    run = subprocess.run([sys.executable, PICTURE, page, png, size])
    if run.returncode == 77:
        sys.exit(77)
    if run.returncode != 0:
        sys.exit("catalogue_page_test: tools/page-picture failed with %d" % run.returncode)
    with open(png, "rb") as f:
        return decode_png(f.read())


def colours_of(rows):
    counts = {}
    for row in rows:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    found = []
    for c in sorted(counts, key=lambda c: -counts[c]):
        if counts[c] >= 20 and max(c) - min(c) >= 40 and not any(tint(c, a) for a in found):
            found.append(c)
    ink = sum(n for c, n in counts.items() if c != (255, 255, 255))
    return ink, found


HOOPS = "100x100,130x180"


def customer_failures(catalogue, folder, text, page, names):
    """What a customer's sheet lacks, against what --csv gives."""
    failures = []
    sheet = subprocess.run([catalogue, "--csv", "--hoop", HOOPS, folder], stdout=subprocess.PIPE,
                           check=True).stdout.decode("utf-8-sig")
    rows = list(csv.reader(io.StringIO(sheet, newline=""), delimiter=";"))[1:]
    if "<h1>designs</h1>" not in text:
        failures.append("the title is not the folder's own name")
    if text.count("In red") != 1:
        failures.append("the legend %d times" % text.count("In red"))
    if '<p class="l">%d designs</p>' % len(names) not in text:
        failures.append("no number of designs at the foot")
    for name, caption, row in zip(names, page.captions, rows):
        lines = caption.split("\n")[1:-1]
        size = "%s x %smm \u00b7 %s" % (row[4], row[5], row[6])
        header_size = "%s x %smm \u00b7 %s" % (row[1], row[2], row[3])
        blocks = int(row[11])
        blocks = "no stitches" if blocks == 0 else "%d colour block%s" % (
            blocks, "" if blocks == 1 else "s")
        if row[13]:
            want = [size, blocks, "header: " + header_size +
                    (" \u00b7 CO " + row[12] if "colours" in row[13] else "")]
        else:
            want = [header_size, blocks]
        if row[14] == "none":
            want.append("fits no hoop")
        if lines != want:
            failures.append("%r's caption %r, not %r" % (name, lines, want))
    if not any(row[14] == "none" for row in rows):
        failures.append("no design fits no hoop")
    return failures


def main():
    catalogue = os.path.abspath(sys.argv[1])
    real = sys.argv[2] if len(sys.argv) > 2 and os.path.isdir(sys.argv[2]) else None
    failures = []
    with tempfile.TemporaryDirectory(prefix="catalogue_page_test.") as work:
        folder = os.path.join(work, "designs")
        os.mkdir(folder)
        rose = open(SAMPLE, "rb").read()
        # Names that are markup, or no UTF-8: each must show as its text;
        # one that holds format characters (a right-to-left override,
        # zero-width ones), with each shown as its code point.
        hostile = [b"<b>bold", b"x<y>z", b"a&amp;b", b"\"quoted'", b"]]>", b"<!--", b"r\xf8se",
                   b"rose\xe2\x80\xaegnp", b"size\xe2\x80\xae mm01 x 01",
                   b"zero\xe2\x80\x8bwidth\xe2\x80\x8djoiner"]
        files = {b"rose.dst": rose, b"bands19.dst": bands(19)}
        for name in hostile:
            files[name + b".dst"] = rose
        wrong = header("wrong", "62", "999", "999", "999", "999") + rose[512:]
        files[b"wrong.dst"] = wrong
        files[b"wide.dst"] = header("wide", "18", "2040", "0", "0", "0") + \
            record(120, 0) * 17 + b"\x00\x00\xf3"
        if real:
            for entry in sorted(os.listdir(real)):
                if entry.lower().endswith(".dst"):
                    data = open(os.path.join(real, entry), "rb").read()
                    files[entry.encode()] = data
                    files[b"<i>" + entry.encode()] = data
        for name, data in files.items():
            with open(os.path.join(folder.encode(), name), "wb") as f:
                f.write(data)
        page = os.path.join(work, "page.html")
        with open(page, "wb") as out:
            run = subprocess.run([catalogue, "--html", "--hoop", HOOPS, folder], stdout=out,
                                 stderr=subprocess.PIPE)
        if run.returncode != 0:
            sys.exit("catalogue_page_test: --html exited %d: %s" % (run.returncode, run.stderr))
        text = open(page, "rb").read().decode("utf-8")  # valid UTF-8, or this fails
        audit = subprocess.run([catalogue, "--audit", folder], stdout=subprocess.PIPE,
                               check=True).stdout.decode("latin-1").splitlines()
        p = Page()
        p.feed(text)
        names = sorted(files)
        if p.figures != len(names) or len(p.svgs) != len(names):
            failures.append("%d figures and %d svgs for %d designs" % (
                p.figures, len(p.svgs), len(names)))
        if p.scripts or "<script" in text.lower():
            failures.append("a script")
        if p.csp is None or not p.csp.startswith("default-src 'none'"):
            failures.append("Content-Security-Policy: %r" % p.csp)
        for name, caption in zip(names, p.captions):
            shown = name[:-4].decode("utf-8", "replace").replace("\ufffd", "")
            if name == b"r\xf8se.dst":
                shown = "r\u00f8se"
            shown = "".join("U+%04X" % ord(c) if unicodedata.category(c) == "Cf" else c
                            for c in shown)
            if not caption.startswith(shown + "\n"):
                failures.append("%r shown as %r" % (name, caption.split("\n")[0]))
        # NAME;SIZE;COUNT;TRUE SIZE;TRUE COUNT;WHY; where a name may hold ";".
        audit = [line.rsplit(";", 6) for line in audit]
        flagged = {fields[0] for fields in audit}
        marked = sum(1 for m in p.marked if m)
        if marked != len(flagged):
            failures.append("%d true sizes marked, %d designs flagged by --audit" % (
                marked, len(flagged)))
        for fields in audit:
            if not any(fields[3] in m for m in p.marked):
                failures.append("no true size %s for %s" % (fields[3], fields[0]))

        failures += customer_failures(catalogue, folder, text, p, names)

        width, height, rows = draw(page, os.path.join(work, "page.png"), "1000x700")
        ink, _ = colours_of(rows)
        if ink < 0.02 * width * height:
            failures.append("the page is blank: %d pixels of ink" % ink)
        # The whole page, for the marks of designs that fit no hoop.
        tall = "1000x%d" % ((len(names) + 4) // 5 * 300 + 300)
        _, _, rows = draw(page, os.path.join(work, "tall.png"), tall)
        marked = sum(1 for row in rows for px in row if tint(px, (0xff, 0xe0, 0x8a)))
        if marked < 200:
            failures.append("the marks of no hoop not drawn: %d pixels" % marked)
        # Each thumbnail alone, in a cell of its own on one screen: a design
        # of a few records may be a few dots, and is not held to ink.
        counts = {}
        stitches = subprocess.run([catalogue, "--stitches", folder], stdout=subprocess.PIPE,
                                  check=True).stdout.decode("latin-1").splitlines()
        for line in stitches:
            name, _, count, _ = line.rsplit(";", 3)
            counts[name] = int(count)
        head = text[:text.index("<body>") + len("<body>")]
        cells, start, columns = [], 0, 10
        for k, name in enumerate(names):
            a = text.index("<svg", start)
            b = text.index("</svg>", a) + len("</svg>")
            start = b
            cells.append('<div style="position:absolute;left:%dpx;top:%dpx">%s</div>' % (
                k % columns * 170 + 5, k // columns * 170 + 5, text[a:b]))
        alone = os.path.join(work, "alone.html")
        with open(alone, "w", encoding="utf-8") as f:
            f.write(head.replace("<body>", '<body style="margin:0">') + "".join(cells) +
                    "</body></html>")
        rows_of_cells = (len(names) + columns - 1) // columns
        _, _, rows = draw(alone, os.path.join(work, "alone.png"),
                          "%dx%d" % (columns * 170, rows_of_cells * 170))
        for k, name in enumerate(names):
            x0, y0 = k % columns * 170 + 5, k // columns * 170 + 5
            cell = [row[x0:x0 + 160] for row in rows[y0:y0 + 160]]
            ink, colours = colours_of(cell)
            shown = name[:-4].decode("latin-1")
            if ink < 50 and counts.get(shown, 30) >= 30:
                failures.append("%r's thumbnail is blank" % name)
            if name == b"bands19.dst" and len(colours) < 4:
                failures.append("19 colour blocks drawn in %d colours" % len(colours))
    for f in failures:
        print("catalogue_page_test: FAIL: " + f)
    print("catalogue_page_test: %d designs%s" % (len(names), ", real ones too" if real else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
