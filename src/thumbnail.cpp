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

// A pixel of the grid holds the block stitched over it last: its number
// (the last 4095 alike), then 1 + its colour in the low four bits, so that
// the later block holds the greater value; 0 where nothing is.
static unsigned short value(unsigned block, unsigned colour) {
    return (unsigned short)((block < 4095 ? block : 4095) << 4 | (colour + 1));
}

// Where a line of up to four steps each way passes at its quarters, as
// offsets in the grid from its end: a stitch crosses a few pixels only, and
// a loop of a few turns, or arithmetic for each, would cost more than the
// stitch's decoding. Where the quarters lie: thumbnail_quarter.
static constexpr int quarter_of(int d, int j) {
    return thumbnail_quarter(d, j);
}

struct quarters {
    short offset[9 * 9][3];
    constexpr quarters() : offset() {
        for (int dx = -4; dx <= 4; dx++)
            for (int dy = -4; dy <= 4; dy++)
                for (int j = 1; j <= 3; j++)
                    offset[(dx + 4) * 9 + dy + 4][j - 1] =
                        (short)(quarter_of(dx, j) - dx +
                                (quarter_of(dy, j) - dy) * thumbnail_pixels);
    }
};
static constexpr quarters quarter{};

// 1 / n in 16.16, rounded up: a long line's slope without a division.
struct reciprocals {
    unsigned of[thumbnail_pixels];
    constexpr reciprocals() : of() {
        for (int n = 1; n < thumbnail_pixels; n++)
            of[n] = (65536u + (unsigned)n - 1) / (unsigned)n;
    }
};
static constexpr reciprocals reciprocal{};

// Each pixel is found from its own step along the line, not from the one
// before: no chain of dependent steps holds the loop back. The slope rounds
// up by less than a pixel over the line, and the last pixel is the end.
[[gnu::noinline]] static void long_line(unsigned short *grid, int i, int dx, int dy,
                                        unsigned short v) {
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
    unsigned slope = (unsigned)m * reciprocal.of[n];
    for (int k = 1; k < n; k++)
        grid[i + k * along + (int)(((unsigned)k * slope + 0x8000) >> 16) * across] = v;
    grid[i + n * along + m * across] = v;
}

// The pixels of a line after its first, which the pen marked when it got
// there, to the pixel at i, dx and dy from the first; those between lie in
// the square as the two ends do. Small, to be inlined into each caller.
static inline void line(unsigned short *grid, int i, int dx, int dy, unsigned short v) {
    if ((unsigned)(dx + 4) <= 8 && (unsigned)(dy + 4) <= 8) {
        const short *o = quarter.offset[(dx + 4) * 9 + dy + 4];
        grid[i + o[0]] = v;
        grid[i + o[1]] = v;
        grid[i + o[2]] = v;
        grid[i] = v;
    } else {
        long_line(grid, i - dx - dy * thumbnail_pixels, dx, dy, v);
    }
}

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
    t.drawn = false;
    t.last = 0;
    t.used = 0;
    // A line takes three bytes a point at least, so that a design of more
    // stitches than a third of the budget would not fit as lines: it is
    // drawn into the grid as it comes, and no point of it is kept.
    if (!t.grid)
        t.grid = (unsigned short *)malloc((size_t)2 * cells * sizeof *t.grid);
    t.failed = !t.grid;
    t.dense = t.grid && summary.before_end > thumbnail_budget / 3;
    if (t.dense)
        memset(t.grid, 0, cells * sizeof *t.grid);
    t.value = value(0, 0);
}

// Out of the extents only where the file changed since they were taken.
static unsigned pixel(long long along, long long extent, unsigned long long scale, int offset) {
    unsigned long long a = (unsigned long long)along;
    if (a > (unsigned long long)extent)
        a = along < 0 ? 0 : (unsigned long long)extent;
    return (unsigned)(offset + (int)(a * scale >> 32));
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

// A point kept in the pixel of the one before is written over; with no
// branch on it, a fill's many such points cost no missed guesses.
static void keep(thumbnail &t, unsigned p) {
    if (t.room - t.used < 2 && !grow(t))
        return;
    if (!t.block_open) {
        t.points[t.used++] = block_bit | t.colour << 27 | t.block;
        t.points[t.used++] = p | move_bit;
        t.block_open = true;
    } else {
        t.points[t.used] = t.pen_up ? p | move_bit : p;
        t.used += p != t.last;
    }
}

// Off the stitch's path, which then holds few registers.
[[gnu::noinline]] static void take_other(thumbnail &t, stitch_kind kind) {
    if (kind == stitch_jump) {
        t.pen_up = true;
    } else if (kind == stitch_colour_change) {
        t.pen_up = true;
        t.block_open = false;
        if (t.block < last_block)
            t.block++;
        t.colour = t.colour + 1 == colours ? 0 : t.colour + 1;
        t.value = value(t.block, t.colour);
    }
}

[[gnu::noinline]] static void take_point(thumbnail &t, unsigned p) {
    if (t.dense)
        t.grid[(p >> 8) * thumbnail_pixels + (p & 0xff)] = t.value;
    else
        keep(t, p);
    t.drawn = true;
    t.pen_up = false;
    t.last = p;
}

// A stitch with the pen down, the most common record, on the shortest path.
void thumbnail_take(void *context, const stitch &s) {
    thumbnail &t = *(thumbnail *)context;
    if (s.kind != stitch_normal) {
        take_other(t, s.kind);
        return;
    }
    unsigned x = pixel((long long)s.x - t.min_x, t.width, t.scale, t.offset_x);
    unsigned y = pixel(t.max_y - s.y, t.height, t.scale, t.offset_y);
    unsigned p = x | y << 8;
    if (t.pen_up) {
        take_point(t, p);
        return;
    }
    unsigned last = t.last;
    t.last = p;
    if (t.dense) {
        // Held apart: as far as the compiler knows, a store into the grid
        // could change t, which would then be read again for each.
        unsigned short *grid = t.grid, v = t.value;
        line(grid, (int)(y * thumbnail_pixels + x), (int)x - (int)(last & 0xff),
             (int)y - (int)(last >> 8), v);
    } else if (t.used < t.room) {
        t.points[t.used] = p;
        t.used += p != last;
    } else {
        t.last = last;
        take_point(t, p);
    }
}

static const char svg_open[] = "<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\">";
static const char svg_close[] = "</svg>";
static const char path_close[] = "\"/>";
// A path's bytes besides its runs.
enum { path_bytes = sizeof "<path stroke=\"#rrggbb\" d=\"\"/>" - 1 };

// The text of every number a path holds, from -255 to 255: the difference
// of two coordinates, which are bytes. A number is then one copy of four
// bytes, not a division a digit.
struct numeral {
    char text[4];
    unsigned char size;
};
struct numerals {
    numeral of[511];
    constexpr numerals() : of() {
        for (int n = -255; n <= 255; n++) {
            char text[4] = {};
            int u = n < 0 ? -n : n, k = 0;
            if (n < 0)
                text[k++] = '-';
            if (u >= 100)
                text[k++] = (char)('0' + u / 100);
            if (u >= 10)
                text[k++] = (char)('0' + u / 10 % 10);
            text[k++] = (char)('0' + u % 10);
            // Whole, as a constant must be set.
            for (int j = 0; j < 4; j++)
                of[n + 255].text[j] = text[j];
            of[n + 255].size = (unsigned char)k;
        }
    }
};
static constexpr numerals number{};

// Text is written with no check at each step: a drawing checks whether it
// has gone past its room often enough that what it writes past it stays in
// the buffer, which holds more.
static inline char *put(char *to, const char *s, size_t n) {
    memcpy(to, s, n);
    return to + n;
}

static inline char *put(char *to, const char *s) {
    return put(to, s, strlen(s));
}

// Leaves up to three bytes after n, which whatever comes next writes over.
static inline char *put_number(char *to, int n) {
    const numeral &d = number.of[n + 255];
    memcpy(to, d.text, sizeof d.text);
    return to + d.size;
}

// n after a number: with a space between, unless n's sign parts them.
static inline char *put_next_number(char *to, int n) {
    *to = ' ';
    return put_number(to + (n >= 0), n);
}

static char *open_path(char *to, unsigned colour) {
    to = put(to, "<path stroke=\"");
    to = put(to, palette[colour], 7);
    return put(to, "\" d=\"");
}

// The kept points as lines: a path per block, each point relative to the
// one before, a point alone as a dot (a line of no length, with round caps).
// Returns the end of the text, or null where it does not fit by end. A
// point writes less than 48 bytes, which the buffer holds past end.
static char *draw_lines(const thumbnail &t, char *to, const char *end) {
    to = put(to, "<g fill=\"none\" stroke-width=\"1\" stroke-linecap=\"round\" "
                 "stroke-linejoin=\"round\" transform=\"translate(.5 .5)\">");
    bool in_path = false, first = false, lone = false;
    int x = 0, y = 0;
    for (size_t k = 0; k < t.used; k++) {
        if (to > end)
            return nullptr;
        unsigned p = t.points[k];
        if (lone && (p & (block_bit | move_bit))) {
            to = put(to, first ? "l0 0" : " 0 0", 4);
            first = false;
        }
        lone = false;
        if (p & block_bit) {
            if (in_path)
                to = put(to, path_close);
            to = open_path(to, p >> 27 & 15);
            in_path = true;
            first = true;
            continue;
        }
        int px = (int)(p & 0xff), py = (int)(p >> 8 & 0xff);
        if (p & move_bit) {
            *to++ = first ? 'M' : 'm';
            to = put_number(to, first ? px : px - x);
            to = put_next_number(to, first ? py : py - y);
            lone = true;
        } else {
            if (first) {
                *to++ = 'l';
                to = put_number(to, px - x);
                first = false;
            } else {
                to = put_next_number(to, px - x);
            }
            to = put_next_number(to, py - y);
        }
        x = px;
        y = py;
    }
    if (lone)
        to = put(to, first ? "l0 0" : " 0 0", 4);
    if (in_path)
        to = put(to, path_close);
    to = put(to, "</g>");
    return to > end ? nullptr : to;
}

// The kept points into the grid, as a dense design is drawn as it comes.
static void rasterise(const thumbnail &t) {
    memset(t.grid, 0, cells * sizeof *t.grid);
    unsigned short v = 0;
    unsigned at = 0;
    for (size_t k = 0; k < t.used; k++) {
        unsigned p = t.points[k];
        if (p & block_bit) {
            v = value(p & last_block, p >> 27 & 15);
            continue;
        }
        unsigned to = p & 0xffff;
        int i = (int)((to >> 8) * thumbnail_pixels + (to & 0xff));
        if (p & move_bit)
            t.grid[i] = v;
        else
            line(t.grid, i, (int)(to & 0xff) - (int)(at & 0xff), (int)(to >> 8) - (int)(at >> 8),
                 v);
        at = to;
    }
}

// The pixels at a grid of size pixels: a square takes the block stitched
// last over any pixel in it, and each colour is a path of runs along the
// rows, drawn as lines one square thick.
static bool draw_squares(const thumbnail &t, page_text &svg, int size) {
    int n = (thumbnail_pixels + size - 1) / size;
    const unsigned short *square = t.grid;
    if (size > 1) {
        unsigned short *coarse = t.grid + cells;
        // Down each column of a row of squares first, the rows' pixels side
        // by side, then across each square: each pixel is one comparison,
        // and no square is read back at each pixel.
        for (int r = 0; r < n; r++) {
            unsigned short most[thumbnail_pixels];
            int y = r * size, rows_end = y + size < thumbnail_pixels ? y + size : thumbnail_pixels;
            memcpy(most, t.grid + (ptrdiff_t)y * thumbnail_pixels, sizeof most);
            for (y++; y < rows_end; y++) {
                const unsigned short *from = t.grid + (ptrdiff_t)y * thumbnail_pixels;
                for (int x = 0; x < thumbnail_pixels; x++)
                    most[x] = from[x] > most[x] ? from[x] : most[x];
            }
            unsigned short *row = coarse + (ptrdiff_t)r * n;
            for (int c = 0, x = 0; c < n; c++) {
                int end = x + size < thumbnail_pixels ? x + size : thumbnail_pixels;
                unsigned short m = most[x];
                for (x++; x < end; x++)
                    m = most[x] > m ? most[x] : m;
                row[c] = m;
            }
        }
        square = coarse;
    }

    char group[96];
    char *g = put(group, "<g fill=\"none\" stroke-width=\"1\" transform=\"matrix(");
    g = put_number(g, size);
    g = put(g, " 0 0 ");
    g = put_number(g, size);
    g = put(g, " 0 ");
    g = put_number(g, size / 2);
    g = put(g, size % 2 ? ".5)\">" : ")\">");
    size_t group_size = (size_t)(g - group);

    // Each colour's runs in a budget's bytes of the text. A run writes
    // less than 16, and the drawing stops once the whole would not fit, so
    // that none goes past its own.
    char *runs[colours];
    int at_x[colours], at_y[colours];
    for (int k = 0; k < colours; k++) {
        runs[k] = t.text + (size_t)k * thumbnail_budget;
        at_x[k] = at_y[k] = 0;
    }
    size_t total = sizeof svg_open - 1 + group_size + 4 + sizeof svg_close - 1;
    for (int r = 0; r < n; r++) {
        const unsigned short *row = square + (ptrdiff_t)r * n;
        int c = 0;
        while (c < n) {
            unsigned k = row[c] & 15;
            if (!k) {
                c++;
                // Most of a row is often empty: four at a time.
                for (unsigned long long four; c + 4 <= n; c += 4) {
                    memcpy(&four, row + c, sizeof four);
                    if (four)
                        break;
                }
                continue;
            }
            int start = c;
            while (c < n && (row[c] & 15) == k)
                c++;
            char *from = runs[k - 1], *to = from;
            if (to == t.text + (size_t)(k - 1) * thumbnail_budget) {
                total += path_bytes;
                *to++ = 'M';
                to = put_number(to, start);
                to = put_next_number(to, r);
            } else {
                *to++ = 'm';
                to = put_number(to, start - at_x[k - 1]);
                to = put_next_number(to, r - at_y[k - 1]);
            }
            *to++ = 'h';
            to = put_number(to, c - start);
            runs[k - 1] = to;
            at_x[k - 1] = c;
            at_y[k - 1] = r;
            total += (size_t)(to - from);
            if (total > thumbnail_budget)
                return false;
        }
    }
    page_append(svg, svg_open);
    page_append(svg, group, group_size);
    for (int k = 0; k < colours; k++) {
        const char *text = t.text + (size_t)k * thumbnail_budget;
        if (runs[k] == text)
            continue;
        page_append(svg, "<path stroke=\"");
        page_append(svg, palette[k]);
        page_append(svg, "\" d=\"");
        page_append(svg, text, (size_t)(runs[k] - text));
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
    if (!t.failed && t.drawn) {
        if (!t.dense) {
            char *start = put(t.text, svg_open, sizeof svg_open - 1);
            const char *end = t.text + thumbnail_budget - (sizeof svg_close - 1);
            // A kept point takes four bytes at least: lines that cannot fit
            // are not tried.
            char *lines = t.used <= (size_t)(end - start) / 4 ? draw_lines(t, start, end) : nullptr;
            if (lines) {
                page_append(svg, t.text, (size_t)(lines - t.text));
                page_append(svg, svg_close);
                return;
            }
            rasterise(t);
        }
        // The coarsest has one square, which fits.
        static const int sizes[] = {1, 2, 3, 4, 5, 6, 8, 10, 16, 20, 32, 40, 80, 160};
        for (int size : sizes)
            if (draw_squares(t, svg, size))
                return;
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

unsigned thumbnail_colour(long long k) {
    const char *hex = palette[k % colours] + 1;
    unsigned rgb = 0;
    for (int i = 0; i < 6; i++)
        rgb = rgb << 4 | (unsigned)(hex[i] <= '9' ? hex[i] - '0' : hex[i] - 'a' + 10);
    return rgb;
}
