// SPDX-License-Identifier: MIT
// --html: one page of every design's picture, drawn from its stitches,
// with vorlin's size and count under it, and the true ones where the
// header disagrees.
#include "catalogue_line.h"
#include "forms.h"
#include "output.h"
#include "page.h"
#include "report_line.h"
#include "thumbnail.h"

#include <stdlib.h>
#include <string.h>

// A design is read twice: the drawing needs its extents first, and
// holding its records instead would cost memory with the design's size.
// Most designs are small: their bytes are kept from the first read for the
// second, which then asks nothing of the system. A larger one is read from
// the file again, so that a reader's memory stays the same whatever the
// designs.
enum { kept_most = 262144 };

// A reader's own, kept from one design to the next: its thumbnail, the
// text it is drawn into, and the bytes of the design.
struct drawing {
    thumbnail t;
    page_text svg;
    unsigned char *kept; // kept_most bytes
};

static void read_picture(os_file f, design_read &d, reader_space &space) {
    if (!space.own) {
        space.own = allocate(sizeof(drawing));
        memset(space.own, 0, sizeof(drawing));
        ((drawing *)space.own)->kept = (unsigned char *)allocate(kept_most);
    }
    drawing &drawn = *(drawing *)space.own;
    int kept = read_on(f, d, 0, drawn.kept, kept_most);
    if (kept < 0)
        return;
    d.got = kept < 256 ? kept : 256;
    memcpy(d.header, drawn.kept, (size_t)d.got);
    stitch_reader first = {};
    stitches_take(first, drawn.kept, (size_t)kept);
    bool whole = true;
    if (kept == kept_most)
        for (long long at = kept_most;;) {
            int got = read_on(f, d, at, space.block, block_size);
            if (got < 0)
                return;
            if (got == 0)
                break;
            stitches_take(first, space.block, (size_t)got);
            whole = false;
            at += got;
            if (got < block_size)
                break;
        }
    d.stitches = first.summary;
    if (d.got != 256)
        return;
    thumbnail_start(drawn.t, d.stitches);
    if (whole) {
        stitch_reader again = {};
        stitches_take(again, drawn.kept, (size_t)kept, thumbnail_take, &drawn.t);
    } else {
        design_read again = {};
        again.size = d.size;
        if (!os_rewind(f)) {
            again.failed = true;
            again.error = os_error();
        } else {
            read_stitches(f, again, space.block, thumbnail_take, &drawn.t);
        }
        if (again.failed) {
            d.failed = true;
            d.error = again.error;
            return;
        }
    }
    drawn.svg.used = 0;
    thumbnail_finish(drawn.t, drawn.svg);
    if (drawn.svg.failed)
        out_of_memory();
    keep_text(space, d, drawn.svg.bytes, drawn.svg.used);
}

static void give_back(reader_space &space) {
    drawing *drawn = (drawing *)space.own;
    if (drawn) {
        thumbnail_free(drawn->t);
        free(drawn->svg.bytes);
        free(drawn->kept);
    }
    free(drawn);
}

// Made again for each figure, on the main thread; its memory is kept.
static page_text made;

static void write_made() {
    if (made.failed)
        out_of_memory();
    out_write(made.bytes, made.used);
    made.used = 0;
}

static void write_head(const char *title) {
    page_append_head(made, title, strlen(title));
    write_made();
}

static void write_foot() {
    page_append_foot(made);
    write_made();
    free(made.bytes);
    made = {};
}

static void write_figure(const char *name, const design_read &d) {
    header_values header = decode_header(d.header), true_values = stitch_values(d.stitches);
    char size[64], count[24], true_size[64], true_count[24];
    *append_size(size, header.width, header.height) = '\0';
    *append_int(count, header.count) = '\0';
    *append_size(true_size, true_values.width, true_values.height) = '\0';
    *append_int(true_count, true_values.count) = '\0';
    bool wrong = audit(header, true_values, d.stitches) != 0;
    figure_text figure = {name,
                          strlen(name),
                          size,
                          count,
                          wrong ? true_size : nullptr,
                          wrong ? true_count : nullptr,
                          d.text,
                          d.text_size};
    // The thumbnail, the most of the figure, is written from where the
    // reader left it, not copied into the figure first.
    out_write(page_figure_open, strlen(page_figure_open));
    out_write(d.text, d.text_size);
    page_append_caption(made, figure);
    write_made();
}

const form page_form = {read_picture, write_figure, write_head,      write_foot,
                        give_back,    true,         thumbnail_budget};
