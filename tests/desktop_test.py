#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""tests/desktop_test.py REAL-DESIGNS: the installed thumbnailer as GNOME's
file manager meets it. Each design in REAL-DESIGNS, and samples/rose.dst,
is given the DST type by the shared MIME database (by its name in any case,
or by its header's "LA:" under another name), and GNOME's thumbnail factory
(GnomeDesktop.DesktopThumbnailFactory), which runs the thumbnailer under
bubblewrap, makes its thumbnail, which is checked by its pixels: not blank,
several colours for a design of several blocks, the design's aspect. A file
named .dst that is no design gets no thumbnail, and the factory's record of
the failure is kept as a file manager keeps it. Exit code 77 where the
factory or bubblewrap is missing."""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "samples", "rose.dst")


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


try:
    import gi

    gi.require_version("GnomeDesktop", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GLib, Gio, GnomeDesktop  # noqa: E402
except (ImportError, ValueError) as e:
    skip("no GnomeDesktop through python3-gi (%s)" % e)
if not shutil.which("bwrap"):
    skip("no bubblewrap, which runs thumbnailers on a GNOME desktop")

TYPE = "application/x-tajima-dst"
SIZE = 128  # GnomeDesktop.DesktopThumbnailSize.NORMAL


def design_of(data):
    """The colour blocks that a stitch is made in, the extents and the
    stitches (pen down) of the records after the 512-byte header, up to the
    end record."""
    x = y = 0
    xs, ys, blocks, block, stitches = [0], [0], set(), 0, 0
    for at in range(512, len(data) - 2, 3):
        b0, b1, b2 = data[at], data[at + 1], data[at + 2]
        if b2 == 0xF3:
            break
        dx = dy = 0
        for byte, scale in ((b0, 1), (b1, 3)):
            dx += scale * ((byte & 1) - (byte >> 1 & 1) + 9 * ((byte >> 2 & 1) - (byte >> 3 & 1)))
            dy += scale * ((byte >> 7 & 1) - (byte >> 6 & 1) + 9 * ((byte >> 5 & 1) - (byte >> 4 & 1)))
        dx += 81 * ((b2 >> 2 & 1) - (b2 >> 3 & 1))
        dy += 81 * ((b2 >> 5 & 1) - (b2 >> 4 & 1))
        x, y = x + dx, y + dy
        xs.append(x)
        ys.append(y)
        if b2 >> 6 == 3:
            block += 1
        elif b2 >> 6 != 2:
            blocks.add(block)
            stitches += 1
    return len(blocks), max(xs) - min(xs), max(ys) - min(ys), stitches


def pixels(pixbuf):
    """Opaque pixels and their distinct colours."""
    n, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    data = pixbuf.get_pixels()
    inked, colours = 0, set()
    for row in range(pixbuf.get_height()):
        for col in range(pixbuf.get_width()):
            p = data[row * stride + col * n: row * stride + col * n + n]
            if n == 4 and p[3] == 0:
                continue
            inked += 1
            colours.add(bytes(p[:3]))
    return inked, colours


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    real = sys.argv[1]
    if not os.path.isdir(real):
        skip("no real designs at " + real)
    work = tempfile.mkdtemp(prefix="vorlin-desktop.")
    try:
        return check(real, work)
    finally:
        shutil.rmtree(work)


def check(real, work):
    # A home of the test's own: its thumbnails and its record of failures.
    os.environ["HOME"] = work
    os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    folder = os.path.join(work, "designs")
    os.mkdir(folder)
    names = sorted(n for n in os.listdir(real) if n.lower().endswith(".dst"))
    for n in names:
        shutil.copy(os.path.join(real, n), folder)
    # The header's "LA:" alone tells the type of a design named otherwise.
    shutil.copy(SAMPLE, os.path.join(folder, "rose.stitches"))
    with open(os.path.join(folder, "notes.dst"), "w") as f:
        f.write("not a design\n")

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    failures = []

    def fail(name, what):
        failures.append("%s: %s" % (name, what))

    for name in names + ["rose.stitches"]:
        path = os.path.join(folder, name)
        gfile = Gio.File.new_for_path(path)
        info = gfile.query_info("standard::content-type,time::modified", 0, None)
        mime, uri = info.get_content_type(), gfile.get_uri()
        mtime = info.get_modification_date_time().to_unix()
        if mime != TYPE:
            fail(name, "type %s, not %s" % (mime, TYPE))
            continue
        if not factory.can_thumbnail(uri, mime, mtime):
            fail(name, "the factory has no thumbnailer for it")
            continue
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
        except GLib.Error as e:
            fail(name, "no thumbnail: %s" % e.message)
            continue
        factory.save_thumbnail(pixbuf, uri, mtime, None)
        if not factory.lookup(uri, mtime):
            fail(name, "the saved thumbnail is not found")
        with open(path, "rb") as f:
            blocks, width, height, stitches = design_of(f.read())
        w, h = pixbuf.get_width(), pixbuf.get_height()
        inked, colours = pixels(pixbuf)
        if max(w, h) != SIZE:
            fail(name, "%d x %d pixels, not %d on its longer side" % (w, h, SIZE))
        # The pen's pixel and the margin: 3 pixels beside the design's own.
        want = round((SIZE - 3) * min(width, height) / max(width, height, 1)) + 3
        across, down = (SIZE, want) if width >= height else (want, SIZE)
        if abs(w - across) > 2 or abs(h - down) > 2:
            fail(name, "%d x %d pixels for a design of %d x %d" % (w, h, width, height))
        # A few stitches ink a few pixels; a design of hundreds, many.
        if inked == 0 or (stitches >= 200 and inked < 100):
            fail(name, "blank: %d pixels inked" % inked)
        if len(colours) < min(blocks, 3):
            fail(name, "%d colours for %d blocks" % (len(colours), blocks))
        print("%s: %d x %d, %d pixels inked, %d colours for %d blocks"
              % (name, w, h, inked, len(colours), blocks))

    # A broken file gets no thumbnail, and the failure is recorded, so that
    # it is not tried again while it is unchanged.
    path = os.path.join(folder, "notes.dst")
    gfile = Gio.File.new_for_path(path)
    info = gfile.query_info("standard::content-type,time::modified", 0, None)
    mime, uri = info.get_content_type(), gfile.get_uri()
    mtime = info.get_modification_date_time().to_unix()
    try:
        factory.generate_thumbnail(uri, mime, None)
        fail("notes.dst", "a thumbnail of a file that is no design (type %s)" % mime)
    except GLib.Error:
        factory.create_failed_thumbnail(uri, mtime, None)
        if not factory.has_valid_failed_thumbnail(uri, mtime):
            fail("notes.dst", "no record of the failure")
        if factory.lookup(uri, mtime):
            fail("notes.dst", "a thumbnail after all")
    print("notes.dst (%s): no thumbnail, the failure recorded" % mime)
    left = sorted(set(os.listdir(folder)) - set(names) - {"rose.stitches", "notes.dst"})
    if left:
        fail("designs", "left beside them: %s" % left)
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    print("%d designs thumbnailed by GNOME's factory under bubblewrap, checked by their pixels"
          % (len(names) + 1 - len([f for f in failures if not f.startswith("notes")])))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
