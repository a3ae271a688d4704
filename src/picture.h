// SPDX-License-Identifier: MIT
// A design drawn from its stitches into pixels, as the page draws its
// thumbnail: each colour block in the page's colour for it, a jump or a
// colour change lifting the pen, the design the right way up, on a
// transparent background. For vorlin-thumbnailer's PNG.
#pragma once

#include "stitches.h"

#include <stddef.h>

enum {
    picture_least = 32,  // the least longer side, in pixels
    picture_most = 1024, // the most
    // The most pixels that the lines of a design may cover in all, however
    // they overlap, counted once for each line over them: a tenth of a
    // second's work or so, whatever the records. A real design covers a
    // hundred a stitch at 1024 pixels, a few at 128.
    picture_budget = 1 << 26
};

// The pen is size / 160 pixels wide, rounded, at least 1: the page's
// one-pixel lines on its 160-pixel square, at this size.
struct picture {
    int width, height;   // the longer one is the size asked for
    unsigned char *rgba; // width * height pixels, 4 bytes each, row by row from the top
    long long min_x, max_y, extent_x, extent_y; // the summary's extents
    unsigned long long scale;                   // pixels per tenth of a millimetre, 32.32
    int pad;                 // pixels around the extents, that a wide pen reaches into
    int left, top;           // where the extents' corner lands
    int pen;                 // its width in pixels
    long long block;         // the pen's colour block
    unsigned char colour[4]; // its colour, r g b and opaque
    bool pen_up;
    int at_x, at_y;    // the pen's pixel
    long long covered; // pixels the lines covered so far
    bool over;         // the budget ran out: the picture is not whole
    bool drawn;        // a stitch is
};

// Sizes the picture to the extents of summary, the summary of a first
// read of the file, and clears it; false when its memory cannot be had. A
// design of no extent at all is a point in the middle of a square.
// size: its longer side, picture_least to picture_most. Records that stray
// outside the extents (the file changed in between) are drawn at their
// edge.
bool picture_start(picture &p, const stitch_summary &summary, int size);

// The callback for stitches_take, its context the picture.
void picture_take(void *context, const stitch &s);

// Gives its memory back; it is then all zero.
void picture_free(picture &p);
