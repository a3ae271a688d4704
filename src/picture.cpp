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
    p.rgba = (unsigned char *)calloc((size_t)p.width * (size_t)p.height, 4);
    p.block = 0;
    set_colour(p);
    p.pen_up = true;
    return p.rgba != nullptr;
}

// Out of the extents only where the file changed since they were taken.
static int pixel(long long along, long long extent, unsigned long long scale, int pad, int pixels) {
    unsigned long long a = (unsigned long long)along;
    if (a > (unsigned long long)extent)
        a = along < 0 ? 0 : (unsigned long long)extent;
    unsigned long long at = (unsigned long long)pad + (a * scale >> 32);
    unsigned long long last = (unsigned long long)(pixels - 1 - pad);
    return (int)(at < last ? at : last);
}

// The pen's mark at (x, y): n pixels from first on, along the other axis
// from the one a line goes along (down when across is the width).
static void mark(picture &p, int x, int y, int dx, int dy, int n) {
    unsigned char *at = p.rgba + ((size_t)y * (size_t)p.width + (size_t)x) * 4;
    ptrdiff_t step = ((ptrdiff_t)dy * p.width + dx) * 4;
    at -= step * ((p.pen - 1) / 2);
    for (int k = 0; k < n; k++, at += step)
        memcpy(at, p.colour, 4);
}

static void dot(picture &p, int x, int y) {
    for (int k = 0; k < p.pen; k++)
        mark(p, x - (p.pen - 1) / 2 + k, y, 0, 1, p.pen);
}

// Each step along the longer axis marks the pen's width across it.
static void line(picture &p, int x0, int y0, int x1, int y1) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    bool wide = dx >= dy;
    int n = wide ? dx : dy, error = n / 2;
    for (int k = 0; k < n; k++) {
        if (wide) {
            x0 += sx;
            error -= dy;
            if (error < 0) {
                y0 += sy;
                error += dx;
            }
            mark(p, x0, y0, 0, 1, p.pen);
        } else {
            y0 += sy;
            error -= dx;
            if (error < 0) {
                x0 += sx;
                error += dy;
            }
            mark(p, x0, y0, 1, 0, p.pen);
        }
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
    int x = pixel(s.x - p.min_x, p.extent_x, p.scale, p.pad, p.width);
    int y = pixel(p.max_y - s.y, p.extent_y, p.scale, p.pad, p.height);
    int dx = x > p.at_x ? x - p.at_x : p.at_x - x, dy = y > p.at_y ? y - p.at_y : p.at_y - y;
    long long cost = p.pen_up ? (long long)p.pen * p.pen : (long long)(dx > dy ? dx : dy) * p.pen;
    if (p.covered + cost > picture_budget) {
        p.over = true;
        return;
    }
    p.covered += cost;
    if (p.pen_up)
        dot(p, x, y);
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
