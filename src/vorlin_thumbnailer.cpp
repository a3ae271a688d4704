// SPDX-License-Identifier: MIT
// vorlin-thumbnailer [-s SIZE] INPUT OUTPUT: writes OUTPUT, a PNG of the
// DST design INPUT drawn from its stitches, its longer side SIZE pixels
// (default 128, 32 to 1024), for a file manager's thumbnails. OUTPUT is
// written under a temporary name in its folder and renamed when whole;
// where no thumbnail is made, nothing is left there.
// Exit codes: 0 written; 1 usage; 2 INPUT gives no thumbnail (not a
// regular file, unreadable, under 512 bytes, no stitches, or beyond the
// bounds); 3 OUTPUT could not be written.
#include "picture.h"
#include "picture_png.h"
#include "platform.h"
#include "stitches.h"

#include <errno.h>
#include <string.h>

// A header's stitch count has seven digits, so no design has more
// records: a file with more before its end record is no design. What is
// read is bounded by that, and what is drawn by picture_budget.
enum { records_most = 10000000 };
static const long long bytes_most = stitches_start + 3LL * records_most;

static const char usage[] = "usage: vorlin-thumbnailer [-s SIZE] INPUT OUTPUT\n";

static void say(const char *name, const char *what, const char *why = nullptr) {
    static const char program[] = "vorlin-thumbnailer: ";
    os_write_error(program, (int)strlen(program));
    os_write_error(name, (int)strlen(name));
    os_write_error(": ", 2);
    os_write_error(what, (int)strlen(what));
    if (why) {
        os_write_error(": ", 2);
        os_write_error(why, (int)strlen(why));
    }
    os_write_error("\n", 1);
}

// The first read keeps what it reads, up to its room: a design that fits
// (most do) is drawn from there, with nothing asked of the system again.
static unsigned char kept[1 << 20];
static size_t kept_size;
static picture drawn;

// Reads f on into reader up to limit bytes of the file or its end record,
// or until the drawing is over its budget, into kept while there is room
// and a block of it after that; false when a read fails. A file that ends
// sooner than it said is read to where it ends.
static bool read_up_to(os_file f, stitch_reader &reader, long long limit,
                       void (*each)(void *, const stitch &), void *context) {
    enum { block = 65536 };
    while (reader.offset < limit && !reader.summary.ended && !drawn.over) {
        bool keep = kept_size + block <= sizeof kept && kept_size == (size_t)reader.offset;
        unsigned char *to = keep ? kept + kept_size : kept + sizeof kept - block;
        long long left = limit - reader.offset;
        int got = os_read(f, to, left < block ? (int)left : block);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (keep)
            kept_size += (size_t)got;
        stitches_take(reader, to, (size_t)got, each, context);
    }
    return true;
}

// The size argument: digits only, within the picture's bounds.
static int size_of(const char *text) {
    int n = 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9' || n > picture_most)
            return 0;
        n = n * 10 + (*c - '0');
    }
    return n >= picture_least && n <= picture_most ? n : 0;
}

int main(int argc, char *argv[]) {
    os_ignore_write_signals();
    int size = 128, k = 1;
    for (; k < argc && argv[k][0] == '-' && argv[k][1] != '\0'; k++) {
        if (strcmp(argv[k], "--") == 0) {
            k++;
            break;
        }
        if (strcmp(argv[k], "--help") == 0) {
            static const char help[] =
                "Writes OUTPUT, a PNG picture of the DST embroidery design INPUT drawn\n"
                "from its stitches, for a file manager's thumbnails.\n\n"
                "  -s SIZE    its longer side in pixels, 32 to 1024 (default 128)\n"
                "  --help     show this help and exit\n"
                "  --version  show the version and exit\n";
            return os_write(usage, (int)strlen(usage)) && os_write(help, (int)strlen(help)) ? 0 : 3;
        }
        if (strcmp(argv[k], "--version") == 0) {
            static const char version[] = "vorlin-thumbnailer " VORLIN_VERSION "\n";
            return os_write(version, (int)strlen(version)) ? 0 : 3;
        }
        const char *value = strncmp(argv[k], "-s", 2) == 0 && argv[k][2] ? argv[k] + 2
                            : strcmp(argv[k], "-s") == 0 && k + 1 < argc ? argv[++k]
                                                                         : nullptr;
        size = value ? size_of(value) : 0;
        if (size == 0) {
            os_write_error(usage, (int)strlen(usage));
            return 1;
        }
    }
    if (argc - k != 2 || argv[k][0] == '\0' || argv[k + 1][0] == '\0') {
        os_write_error(usage, (int)strlen(usage));
        return 1;
    }
    const char *input = argv[k], *output = argv[k + 1];

    // Only a regular file: a FIFO or a device in a file manager's folder
    // is never waited on or opened.
    os_refusal why;
    // What the file holds as it is opened: one that grows meanwhile is not
    // followed.
    long long file_size = -1;
    os_file f = os_open_listed(os_file_name(input), &why, &file_size);
    if (f == -1) {
        if (why == os_refused_not_file)
            say(input, "not a regular file");
        else
            say(input, "cannot be opened", strerror(errno));
        return 2;
    }
    if (file_size < stitches_start) {
        say(input, file_size < 0 ? "cannot be read" : "no design: under 512 bytes");
        os_close(f);
        return 2;
    }
    long long limit = file_size < bytes_most ? file_size : bytes_most;

    // Read twice: the drawing needs the extents first, and keeping the
    // records instead would take memory with the file's size.
    stitch_reader first = {};
    if (!read_up_to(f, first, limit, nullptr, nullptr)) {
        say(input, "cannot be read", strerror(errno));
        os_close(f);
        return 2;
    }
    const stitch_summary &summary = first.summary;
    if (!summary.ended && file_size > bytes_most) {
        say(input, "no design: more than 10,000,000 records");
        os_close(f);
        return 2;
    }
    picture &p = drawn;
    if (!picture_start(p, summary, size)) {
        say(input, "out of memory");
        os_close(f);
        return 3;
    }
    stitch_reader again = {};
    bool read = true;
    if (kept_size == (size_t)first.offset)
        stitches_take(again, kept, kept_size, picture_take, &p);
    else
        read = os_rewind(f) && read_up_to(f, again, first.offset, picture_take, &p);
    int error = errno;
    os_close(f);
    if (!read) {
        say(input, "cannot be read", strerror(error));
        return 2;
    }
    if (!p.drawn) {
        say(input, "no design: no stitches");
        return 2;
    }
    if (p.over) {
        say(input, "no thumbnail: too many stitches to draw at this size");
        return 2;
    }

    os_file out = os_create_beside(output);
    if (out == -1) {
        say(output, "cannot be written", strerror(errno));
        return 3;
    }
    if (!picture_write_png(p, out)) {
        error = errno;
        os_discard(out);
        say(output, "cannot be written", strerror(error));
        return 3;
    }
    if (!os_put_in_place(out, output)) {
        say(output, "cannot be written", strerror(errno));
        return 3;
    }
    return 0;
}
