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

// A reader's own, kept from one design to the next: its thumbnail and the
// text it is drawn into.
struct drawing {
    thumbnail t;
    page_text svg;
};

// A design is read twice: the drawing needs its extents first, and
// holding its records instead would cost memory with the design's size.
static void read_picture(os_file f, design_read &d, reader_space &space) {
    read_stitches(f, d, space.block);
    if (d.got != 256)
        return;
    if (!space.own) {
        space.own = allocate(sizeof(drawing));
        memset(space.own, 0, sizeof(drawing));
    }
    drawing &drawn = *(drawing *)space.own;
    thumbnail_start(drawn.t, d.stitches);
    design_read again = {};
    if (os_rewind(f))
        read_stitches(f, again, space.block, thumbnail_take, &drawn.t);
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
    page_append_figure(made, figure);
    write_made();
}

const form page_form = {read_picture, write_figure, write_head, write_foot, give_back, true};
