// SPDX-License-Identifier: MIT
#include "thumbnail.h"

#include <stdlib.h>
#include <string.h>

// The square is drawn within a margin, so that a line on the extents' edge
// shows whole.
enum {
    margin = 2,
    span = thumbnail_pixels - 2 * margin - 1,
    cells = thumbnail_pixels * thumbnail_pixels
};

// Thread colours are not stored in a design: blocks take these in turn.
// Distinct from each other and from the captions' greys, and dark enough
// to show on white.
static const char *const palette[] = {"#e6194b", "#4363d8", "#3cb44b", "#f58231", "#911eb4",
                                      "#1fb5d1", "#f032e6", "#9a6324", "#469990", "#000075",
                                      "#808000", "#fa8ca8", "#800000", "#e0b000"};
enum { colours = sizeof palette / sizeof palette[0] };

// A kept point is a pixel, x | y << 8, with move_bit where the pen comes
// down. A block's first point comes after a mark of the block: block_bit,
// its colour from bit 27, its number below.
static const unsigned move_bit = 1u << 16, block_bit = 1u << 31, last_block = (1u << 27) - 1;

void thumbnail_start(thumbnail &t, const stitch_summary &summary) {
    t.min_x = summary.min_x;
    t.max_y = summary.max_y;
    t.width = (long long)summary.max_x - summary.min_x;
    t.height = (long long)summary.max_y - summary.min_y;
    unsigned long long extent = (unsigned long long)(t.width > t.height ? t.width : t.height);
    if (extent == 0)
        extent = 1;
    // Rounded up, so that the far edge lands on the last pixel exactly.
    t.scale = (((unsigned long long)span << 32) + extent - 1) / extent;
    t.offset_x = margin + (span - (int)((unsigned long long)t.width * t.scale >> 32)) / 2;
    t.offset_y = margin + (span - (int)((unsigned long long)t.height * t.scale >> 32)) / 2;
    t.block = 0;
    t.colour = 0;
    t.pen_up = true;
    t.block_open = false;
    t.last = 0;
    t.failed = false;
    t.used = 0;
}

static unsigned pixel(long long along, long long extent, unsigned long long scale, int offset) {
    if (along < 0)
        along = 0;
    if (along > extent)
        along = extent;
    return (unsigned)(offset + (int)((unsigned long long)along * scale >> 32));
}

static bool grow(thumbnail &t) {
    if (t.failed)
        return false;
    size_t room = t.room ? t.room * 2 : 16384;
    unsigned *bigger = nullptr;
    if (room <= (size_t)-1 / sizeof *bigger)
        bigger = (unsigned *)realloc(t.points, room * sizeof *bigger);
    if (!bigger) {
        t.failed = true;
        return false;
    }
    t.points = bigger;
    t.room = room;
    return true;
}

static void keep(thumbnail &t, unsigned point) {
    if (t.used == t.room && !grow(t))
        return;
    t.points[t.used++] = point;
}

void thumbnail_take(void *context, const stitch &s) {
    thumbnail &t = *(thumbnail *)context;
    if (s.kind == stitch_normal) {
        unsigned x = pixel((long long)s.x - t.min_x, t.width, t.scale, t.offset_x);
        unsigned y = pixel(t.max_y - s.y, t.height, t.scale, t.offset_y);
        unsigned p = x | y << 8;
        if (!t.block_open) {
            keep(t, block_bit | t.colour << 27 | t.block);
            keep(t, p | move_bit);
            t.block_open = true;
        } else if (p != t.last) {
            keep(t, t.pen_up ? p | move_bit : p);
        }
        t.last = p;
        t.pen_up = false;
    } else if (s.kind == stitch_jump) {
        t.pen_up = true;
    } else if (s.kind == stitch_colour_change) {
        t.pen_up = true;
        t.block_open = false;
        if (t.block < last_block)
            t.block++;
        t.colour = t.colour + 1 == colours ? 0 : t.colour + 1;
    }
}

static const char svg_open[] = "<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\">";
static const char svg_close[] = "</svg>";
static const char path_open[] = "<path stroke=\"#rrggbb\" d=\"", path_close[] = "\"/>";

// Text as it is made, up to its room.
struct writer {
    char *text;
    size_t used, room;
    bool full;
};

static void put(writer &w, const char *s, size_t n) {
    if (n > w.room - w.used) {
        w.full = true;
        return;
    }
    memcpy(w.text + w.used, s, n);
    w.used += n;
}

static void put(writer &w, const char *s) {
    put(w, s, strlen(s));
}

// n, with a space before it where it would run into the number before.
static void put_number(writer &w, long n) {
    char digits[24];
    int k = (int)sizeof digits;
    unsigned long u = n < 0 ? 0 - (unsigned long)n : (unsigned long)n;
    do
        digits[--k] = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0)
        digits[--k] = '-';
    else if (w.used > 0 && w.text[w.used - 1] >= '0' && w.text[w.used - 1] <= '9')
        digits[--k] = ' ';
    put(w, digits + k, sizeof digits - (size_t)k);
}

static void open_path(writer &w, unsigned colour) {
    put(w, "<path stroke=\"");
    put(w, palette[colour]);
    put(w, "\" d=\"");
}

// The kept points as lines: a path per block, each point relative to the
// one before, a point alone as a dot (a line of no length, with round caps).
static bool draw_lines(const thumbnail &t, writer &w) {
    put(w, "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\" "
           "stroke-linejoin=\"round\" transform=\"translate(.5 .5)\">");
    bool in_path = false, first = false, lone = false;
    long x = 0, y = 0;
    for (size_t k = 0; k < t.used && !w.full; k++) {
        unsigned p = t.points[k];
        if (lone && (p & (block_bit | move_bit))) {
            put(w, first ? "l0 0" : " 0 0");
            first = false;
        }
        lone = false;
        if (p & block_bit) {
            if (in_path)
                put(w, path_close);
            open_path(w, p >> 27 & 15);
            in_path = true;
            first = true;
            continue;
        }
        long px = (long)(p & 0xff), py = (long)(p >> 8 & 0xff);
        if (p & move_bit) {
            put(w, first ? "M" : "m");
            put_number(w, first ? px : px - x);
            put_number(w, first ? py : py - y);
            lone = true;
        } else {
            if (first) {
                put(w, "l");
                first = false;
            }
            put_number(w, px - x);
            put_number(w, py - y);
        }
        x = px;
        y = py;
    }
    if (lone)
        put(w, first ? "l0 0" : " 0 0");
    if (in_path)
        put(w, path_close);
    put(w, "</g>");
    return !w.full;
}

// Bresenham's line, from pixel to pixel; the pixels between the two lie in
// the square as the two do.
static void line(unsigned *grid, int x0, int y0, int x1, int y1, unsigned v) {
    int dx = x1 - x0, dy = y1 - y0;
    int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int along, across, n, m;
    if (ax >= ay) {
        along = dx < 0 ? -1 : 1;
        across = dy < 0 ? -thumbnail_pixels : thumbnail_pixels;
        n = ax;
        m = ay;
    } else {
        along = dy < 0 ? -thumbnail_pixels : thumbnail_pixels;
        across = dx < 0 ? -1 : 1;
        n = ay;
        m = ax;
    }
    int i = y0 * thumbnail_pixels + x0, err = n / 2;
    grid[i] = v;
    for (int k = 0; k < n; k++) {
        i += along;
        err -= m;
        if (err < 0) {
            err += n;
            i += across;
        }
        grid[i] = v;
    }
}

// Every pixel that the lines cross, holding the block stitched over it
// last: its number, then 1 + its colour in the low four bits, so that the
// later block holds the greater value.
static void rasterise(const thumbnail &t) {
    memset(t.grid, 0, cells * sizeof *t.grid);
    unsigned v = 1;
    int x = 0, y = 0;
    for (size_t k = 0; k < t.used; k++) {
        unsigned p = t.points[k];
        if (p & block_bit) {
            v = (p & last_block) << 4 | ((p >> 27 & 15) + 1);
            continue;
        }
        int x1 = (int)(p & 0xff), y1 = (int)(p >> 8 & 0xff);
        if (p & move_bit)
            t.grid[y1 * thumbnail_pixels + x1] = v;
        else
            line(t.grid, x, y, x1, y1, v);
        x = x1;
        y = y1;
    }
}

// The pixels at a grid of size pixels: a square takes the block stitched
// last over any pixel in it, and each colour is a path of runs along the
// rows, drawn as lines one square thick.
static bool draw_squares(const thumbnail &t, page_text &svg, int size) {
    int n = (thumbnail_pixels + size - 1) / size;
    const unsigned *square = t.grid;
    if (size > 1) {
        unsigned *coarse = t.grid + cells;
        memset(coarse, 0, (size_t)(n * n) * sizeof *coarse);
        unsigned char column[thumbnail_pixels];
        for (int x = 0; x < thumbnail_pixels; x++)
            column[x] = (unsigned char)(x / size);
        for (int y = 0; y < thumbnail_pixels; y++) {
            unsigned *row = coarse + y / size * n;
            const unsigned *from = t.grid + y * thumbnail_pixels;
            for (int x = 0; x < thumbnail_pixels; x++)
                if (from[x] > row[column[x]])
                    row[column[x]] = from[x];
        }
        square = coarse;
    }

    char group[96];
    writer g = {group, 0, sizeof group, false};
    put(g, "<g fill=\"none\" stroke-width=\"1\" transform=\"matrix(");
    put_number(g, size);
    put(g, " 0 0 ");
    put_number(g, size);
    put(g, " 0 ");
    put_number(g, size / 2);
    put(g, size % 2 ? ".5)\">" : ")\">");
    size_t fixed = sizeof svg_open - 1 + g.used + 4 + sizeof svg_close - 1;
    size_t per_path = sizeof path_open - 1 + sizeof path_close - 1;

    writer runs[colours];
    bool first[colours];
    long at_x[colours], at_y[colours];
    for (int k = 0; k < colours; k++) {
        runs[k] = {t.text + (size_t)k * thumbnail_budget, 0, thumbnail_budget, false};
        first[k] = true;
        at_x[k] = at_y[k] = 0;
    }
    for (int r = 0; r < n; r++) {
        const unsigned *row = square + r * n;
        int c = 0;
        while (c < n) {
            unsigned k = row[c] & 15;
            if (!k) {
                c++;
                continue;
            }
            int start = c;
            while (c < n && (row[c] & 15) == k)
                c++;
            writer &w = runs[k - 1];
            bool f = first[k - 1];
            put(w, f ? "M" : "m");
            put_number(w, f ? start : start - at_x[k - 1]);
            put_number(w, f ? r : r - at_y[k - 1]);
            put(w, "h");
            put_number(w, c - start);
            first[k - 1] = false;
            at_x[k - 1] = c;
            at_y[k - 1] = r;
        }
        size_t total = fixed;
        for (const writer &w : runs) {
            if (w.full)
                return false;
            total += w.used ? w.used + per_path : 0;
        }
        if (total > thumbnail_budget)
            return false;
    }
    page_append(svg, svg_open);
    page_append(svg, group, g.used);
    for (int k = 0; k < colours; k++) {
        if (!runs[k].used)
            continue;
        page_append(svg, "<path stroke=\"");
        page_append(svg, palette[k]);
        page_append(svg, "\" d=\"");
        page_append(svg, runs[k].text, runs[k].used);
        page_append(svg, path_close);
    }
    page_append(svg, "</g>");
    page_append(svg, svg_close);
    return true;
}

void thumbnail_finish(thumbnail &t, page_text &svg) {
    if (!t.failed && !t.text) {
        t.text = (char *)malloc((size_t)colours * thumbnail_budget);
        t.failed = !t.text;
    }
    if (!t.failed && t.used > 0) {
        // A point takes three bytes at least: too many points go straight
        // to the squares.
        writer w = {t.text, 0, thumbnail_budget - (sizeof svg_close - 1), false};
        put(w, svg_open);
        if (t.used <= thumbnail_budget / 3 && draw_lines(t, w)) {
            page_append(svg, w.text, w.used);
            page_append(svg, svg_close);
            return;
        }
        if (!t.grid)
            t.grid = (unsigned *)malloc(2 * cells * sizeof *t.grid);
        if (t.grid) {
            rasterise(t);
            // The coarsest has one square, which fits.
            static const int sizes[] = {1, 2, 3, 4, 5, 6, 8, 10, 16, 20, 32, 40, 80, 160};
            for (int size : sizes)
                if (draw_squares(t, svg, size))
                    return;
        }
    }
    page_append(svg, svg_open);
    page_append(svg, svg_close);
}

void thumbnail_free(thumbnail &t) {
    free(t.points);
    free(t.grid);
    free(t.text);
    t = thumbnail{};
}
