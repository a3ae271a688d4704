// SPDX-License-Identifier: MIT
#include "picture.h"

#include "thumbnail.h"

#include <stdlib.h>
#include <string.h>

static void set_colour(picture &p) {
    unsigned rgb = thumbnail_colour(p.block);
    p.colour[0] = (unsigned char)(rgb >> 16);
    p.colour[1] = (unsigned char)(rgb >> 8);
    p.colour[2] = (unsigned char)rgb;
    p.colour[3] = 255;
}

bool picture_start(picture &p, const stitch_summary &summary, int size) {
    picture_free(p);
    p.pen = (size + 80) / 160 > 1 ? (size + 80) / 160 : 1;
    p.pad = p.pen / 2 + 1;
    p.min_x = summary.min_x;
    p.max_y = summary.max_y;
    p.extent_x = summary.max_x - summary.min_x;
    p.extent_y = summary.max_y - summary.min_y;
    unsigned long long extent =
        (unsigned long long)(p.extent_x > p.extent_y ? p.extent_x : p.extent_y);
    if (extent == 0)
        extent = 1;
    unsigned long long span = (unsigned long long)(size - 1 - 2 * p.pad);
    // Rounded up, so that the far edge lands on the last pixel exactly.
    p.scale = ((span << 32) + extent - 1) / extent;
    unsigned long long across_x = (unsigned long long)p.extent_x * p.scale >> 32,
                       across_y = (unsigned long long)p.extent_y * p.scale >> 32;
    p.width = (int)(across_x < span ? across_x : span) + 1 + 2 * p.pad;
    p.height = (int)(across_y < span ? across_y : span) + 1 + 2 * p.pad;
    p.left = p.top = p.pad;
    if (p.extent_x == 0 && p.extent_y == 0) {
        p.width = p.height = size;
        p.left = p.top = size / 2;
    }
    p.rgba = (unsigned char *)calloc((size_t)p.width * (size_t)p.height, 4);
    p.block = 0;
    set_colour(p);
    p.pen_up = true;
    return p.rgba != nullptr;
}

// Out of the extents only where the file changed since they were taken.
static int pixel(long long along, long long extent, unsigned long long scale, int from, int last) {
    unsigned long long a = (unsigned long long)along;
    if (a > (unsigned long long)extent)
        a = along < 0 ? 0 : (unsigned long long)extent;
    unsigned long long at = (unsigned long long)from + (a * scale >> 32);
    return (int)(at < (unsigned long long)last ? at : (unsigned long long)last);
}

static unsigned char *at_pixel(const picture &p, int x, int y) {
    return p.rgba + ((size_t)y * (size_t)p.width + (size_t)x) * 4;
}

static void dot(picture &p, int x, int y) {
    unsigned colour;
    memcpy(&colour, p.colour, 4);
    int from = (p.pen - 1) / 2;
    for (int j = 0; j < p.pen; j++)
        for (int k = 0; k < p.pen; k++)
            memcpy(at_pixel(p, x - from + k, y - from + j), &colour, 4);
}

// A stitch of up to four pixels each way, the most common at the smaller
// sizes, is drawn at its quarters, as the page draws one: four marks of the
// pen and no loop whose turns the processor would have to guess.
struct quarters {
    signed char x[9 * 9][4], y[9 * 9][4];
    constexpr quarters() : x(), y() {
        for (int dx = -4; dx <= 4; dx++)
            for (int dy = -4; dy <= 4; dy++)
                for (int j = 1; j <= 4; j++) {
                    x[(dx + 4) * 9 + dy + 4][j - 1] = (signed char)thumbnail_quarter(dx, j);
                    y[(dx + 4) * 9 + dy + 4][j - 1] = (signed char)thumbnail_quarter(dy, j);
                }
    }
};
static constexpr quarters quarter{};

static void short_line(picture &p, int x0, int y0, int dx, int dy) {
    unsigned colour;
    memcpy(&colour, p.colour, 4);
    int pen = p.pen, k = (dx + 4) * 9 + dy + 4;
    ptrdiff_t row = 4 * (ptrdiff_t)p.width;
    ptrdiff_t across = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy) ? row : 4;
    unsigned char *start = at_pixel(p, x0, y0) - across * ((pen - 1) / 2);
    for (int j = 0; j < 4; j++) {
        unsigned char *at = start + (ptrdiff_t)quarter.x[k][j] * 4 + quarter.y[k][j] * row;
        memcpy(at, &colour, 4);
        for (int w = 1; w < pen; w++)
            memcpy(at + w * across, &colour, 4);
    }
}

// Each step along the longer axis marks the pen's width across it. What
// the loop needs is held in locals: as far as the compiler knows, a store
// into the pixels could change the picture, which it would then read again
// at each step.
static void line(picture &p, int x0, int y0, int x1, int y1) {
    unsigned colour;
    memcpy(&colour, p.colour, 4);
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1, pen = p.pen;
    ptrdiff_t right = x1 > x0 ? 4 : -4, down = (y1 > y0 ? 4 : -4) * (ptrdiff_t)p.width;
    bool wide = dx >= dy;
    int n = wide ? dx : dy, m = wide ? dy : dx, error = n / 2;
    ptrdiff_t along = wide ? right : down, aside = wide ? down : right;
    ptrdiff_t across = wide ? 4 * (ptrdiff_t)p.width : 4;
    unsigned char *at = at_pixel(p, x0, y0) - across * ((pen - 1) / 2);
    for (int k = 0; k < n; k++) {
        at += along;
        error -= m;
        if (error < 0) {
            at += aside;
            error += n;
        }
        memcpy(at, &colour, 4);
        for (int j = 1; j < pen; j++)
            memcpy(at + j * across, &colour, 4);
    }
}

void picture_take(void *context, const stitch &s) {
    picture &p = *(picture *)context;
    if (s.kind != stitch_normal) {
        p.pen_up = p.pen_up || s.kind != stitch_end;
        if (s.kind == stitch_colour_change) {
            p.block++;
            set_colour(p);
        }
        return;
    }
    if (p.over)
        return;
    int x = pixel(s.x - p.min_x, p.extent_x, p.scale, p.left, p.width - 1 - p.pad);
    int y = pixel(p.max_y - s.y, p.extent_y, p.scale, p.top, p.height - 1 - p.pad);
    int dx = x > p.at_x ? x - p.at_x : p.at_x - x, dy = y > p.at_y ? y - p.at_y : p.at_y - y;
    // What is written, not what shows: a short stitch marks four times
    // whatever its length, so that stitches that never move are bounded
    // too. Testing for them instead cost more, a guess at every stitch.
    int n = dx > dy ? dx : dy;
    long long cost = p.pen_up ? (long long)p.pen * p.pen : (long long)(n > 4 ? n : 4) * p.pen;
    if (p.covered + cost > picture_budget) {
        p.over = true;
        return;
    }
    p.covered += cost;
    if (p.pen_up)
        dot(p, x, y);
    else if (dx <= 4 && dy <= 4)
        short_line(p, p.at_x, p.at_y, x - p.at_x, y - p.at_y);
    else
        line(p, p.at_x, p.at_y, x, y);
    p.at_x = x;
    p.at_y = y;
    p.pen_up = false;
    p.drawn = true;
}

void picture_free(picture &p) {
    free(p.rgba);
    p = picture{};
}
