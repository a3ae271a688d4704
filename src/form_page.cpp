// SPDX-License-Identifier: MIT
// --html: one page of every design's picture, drawn from its stitches,
// with vorlin's size and count under it, and the true ones where the
// header disagrees.
#include "catalogue_line.h"
#include "forms.h"
#include "hoops.h"
#include "output.h"
#include "page.h"
#include "platform.h"
#include "report_line.h"
#include "thumbnail.h"

#include <stdlib.h>
#include <string.h>

// A design is read twice: the drawing needs its extents first, and
// holding its records instead would cost memory with the design's size.
// Most designs are small: their bytes are kept from the first read for the
// second, which then asks nothing of the system. A larger one is read from
// the file again, so that a reader's memory stays the same whatever the
// designs. A reader keeps as many bytes as the largest design it has
// kept needed.
enum { kept_most = 262144 };

// What a picture is drawn with, the most of a drawing's memory: taken only
// while a design is drawn, from as many as there are cores, so that the
// readers that a slow share starts, which mostly wait, add none of it.
struct easel {
    thumbnail t;
    page_text svg;
    easel *next;
};

static struct {
    easel *all, *spare;
    os_semaphore lock, free;
} easels;

static void set_up_easels() {
    int n = os_cores();
    n = n < 1 ? 1 : n > 64 ? 64 : n;
    easels.all = (easel *)allocate((size_t)n * sizeof(easel));
    memset(easels.all, 0, (size_t)n * sizeof(easel));
    easels.lock = os_semaphore_new();
    easels.free = os_semaphore_new();
    if (!easels.lock || !easels.free)
        out_of_memory();
    for (int k = 0; k < n; k++) {
        easels.all[k].next = easels.spare;
        easels.spare = &easels.all[k];
        os_post(easels.free);
    }
    os_post(easels.lock);
}

static void put_easels_away() {
    for (easel *e = easels.spare; e; e = e->next) {
        thumbnail_free(e->t);
        free(e->svg.bytes);
    }
    free(easels.all);
    os_semaphore_free(easels.lock);
    os_semaphore_free(easels.free);
    easels = {};
}

static easel *take_easel() {
    os_pend(easels.free);
    os_pend(easels.lock);
    easel *e = easels.spare;
    easels.spare = e->next;
    os_post(easels.lock);
    return e;
}

static void give_easel(easel *e) {
    os_pend(easels.lock);
    e->next = easels.spare;
    easels.spare = e;
    os_post(easels.lock);
    os_post(easels.free);
}

// A reader's own, kept from one design to the next: the bytes of the
// design.
struct drawing {
    unsigned char *kept;
    size_t kept_room;
};

// Room to keep n bytes, of at most kept_most.
static unsigned char *room_to_keep(drawing &drawn, size_t n) {
    if (n > drawn.kept_room) {
        size_t room = drawn.kept_room ? drawn.kept_room : 4096;
        while (room < n)
            room *= 2;
        room = room < kept_most ? room : (size_t)kept_most;
        drawn.kept = (unsigned char *)reallocate(drawn.kept, room);
        drawn.kept_room = room;
    }
    return drawn.kept;
}

// Draws d, whose stitches' summary is in, from its kept bytes when whole,
// or from the file read again; false when that read failed.
static bool draw(os_file f, design_read &d, reader_space &space, easel &e,
                 const unsigned char *kept, size_t n, bool whole) {
    thumbnail_start(e.t, d.stitches);
    if (whole) {
        stitch_reader again = {};
        stitches_take(again, kept, n, thumbnail_take, &e.t);
    } else {
        design_read again = {};
        again.size = d.size;
        if (!os_rewind(f)) {
            again.failed = true;
            again.error = os_error();
        } else {
            read_stitches(f, again, space.block, thumbnail_take, &e.t);
        }
        if (again.failed) {
            d.failed = true;
            d.error = again.error;
            return false;
        }
    }
    e.svg.used = 0;
    thumbnail_finish(e.t, e.svg);
    if (e.svg.failed)
        out_of_memory();
    keep_text(space, d, e.svg.bytes, e.svg.used);
    return true;
}

static void read_picture(os_file f, design_read &d, reader_space &space) {
    if (!space.own) {
        space.own = allocate(sizeof(drawing));
        memset(space.own, 0, sizeof(drawing));
    }
    drawing &drawn = *(drawing *)space.own;
    long long most = d.size > 256 ? d.size : 256;
    unsigned char *kept =
        room_to_keep(drawn, most < (long long)kept_most ? (size_t)most : (size_t)kept_most);
    int n = read_on(f, d, 0, kept, (int)drawn.kept_room);
    if (n < 0)
        return;
    d.got = n < 256 ? n : 256;
    memcpy(d.header, kept, (size_t)d.got);
    stitch_reader first = {};
    stitches_take(first, kept, (size_t)n);
    bool whole = true;
    if ((size_t)n == drawn.kept_room)
        for (long long at = n;;) {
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
    easel *e = take_easel();
    draw(f, d, space, *e, kept, (size_t)n, whole);
    give_easel(e);
}

static void give_back(reader_space &space) {
    drawing *drawn = (drawing *)space.own;
    if (drawn)
        free(drawn->kept);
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

// Set before the first design is read: the hoops a design must fit one
// of, or null.
static const hoop_list *hoops;
static long long figures;

void page_setup(const hoop_list *chosen) {
    hoops = chosen;
}

// Titled with the folder's own name, as a customer's sheet is: "designs",
// not "." or the path to it.
static void write_head(const char *title, const wchar_t *wide_title) {
    set_up_easels();
    static char own[1024];
    if (os_folder_own_name(title, wide_title, own, (int)sizeof own))
        page_append_head(made, own, strlen(own));
    else
        page_append_head(made, title, strlen(title), wide_title);
    write_made();
}

static void write_foot() {
    page_append_foot(made, figures);
    write_made();
    free(made.bytes);
    made = {};
    put_easels_away();
}

static void write_figure(const char *name, const wchar_t *held, const design_read &d) {
    header_values header = decode_header(d.header), true_values = stitch_values(d.stitches);
    char size[64], count[24], true_size[64], true_count[24];
    *append_size(size, header.width, header.height) = '\0';
    *append_int(count, header.count) = '\0';
    *append_size(true_size, true_values.width, true_values.height) = '\0';
    *append_int(true_count, true_values.count) = '\0';
    bool wrong = audit(header, true_values, d.stitches) != 0;
    bool colours_wrong = audit_co(d.header, d.stitches) != 0;
    char co[24] = "";
    long long co_value;
    if (colours_wrong && decode_colours(d.header, &co_value))
        *append_int(co, co_value) = '\0';
    wrong = wrong || colours_wrong;
    figure_text figure = {name,
                          strlen(name),
                          size,
                          count,
                          wrong ? true_size : nullptr,
                          wrong ? true_count : nullptr,
                          d.text,
                          d.text_size};
    figure.colour_blocks = stitches_colour_blocks(d.stitches);
    figure.header_co = colours_wrong ? co : nullptr;
    const stitch_summary &s = d.stitches;
    figure.fits_no_hoop = hoops && fit_hoop(*hoops, s.max_x - s.min_x, s.max_y - s.min_y).hoop < 0;
    figures++;
    // The name as the folder holds it, where the line's bytes are only
    // its nearest ANSI form.
    wchar_t shown[512];
    if (held) {
        figure.wide_name = shown;
        figure.wide_name_size = (size_t)os_shown_name(held, shown);
    }
    // The thumbnail, the most of the figure, is written from where the
    // reader left it, not copied into the figure first.
    out_write(page_figure_open, strlen(page_figure_open));
    out_write(d.text, d.text_size);
    page_append_caption(made, figure);
    write_made();
}

const form page_form = {read_picture, write_figure, write_head,      write_foot,
                        give_back,    true,         thumbnail_budget};
