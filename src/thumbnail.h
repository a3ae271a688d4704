// SPDX-License-Identifier: MIT
// A design's thumbnail, drawn from its stitches as they are read: an inline
// <svg> element for the catalogue's page, each colour block in a colour of
// its own, the design right way up and fitted to the square, and never
// more than thumbnail_budget bytes of text however many stitches it has.
#pragma once

#include "page.h"
#include "stitches.h"

enum {
    thumbnail_pixels = 160,  // its width and height, in CSS pixels
    thumbnail_budget = 14336 // the most bytes of svg text
};

// What is drawn: the stitches as lines, one pixel wide, where that fits the
// budget; where it does not, the squares of a grid that the stitches cross,
// at the finest grid that fits, each in the colour of the last block
// stitched over it. A jump or a colour change lifts the pen: the line goes
// on from where the next stitch goes down.
//
// All zero is a thumbnail that holds nothing. Its memory is kept from one
// design to the next.
struct thumbnail {
    long long min_x, max_y, width, height; // the summary's extents
    unsigned long long scale;              // pixels per tenth of a millimetre, 32.32
    int offset_x, offset_y;                // where the extents' corner lands
    bool dense;           // too many stitches for lines: drawn straight into the grid
    unsigned block;       // of the pen
    unsigned colour;      // of the pen's block
    unsigned short value; // what the pen marks in the grid
    bool pen_up;
    bool block_open; // a point of this block is kept
    bool drawn;      // a stitch is
    unsigned last;   // the pen's pixel, x | y << 8
    bool failed;     // memory ran out: the thumbnail comes out empty
    unsigned *points;
    size_t used, room;
    unsigned short *grid; // a square of pixels, then a coarser one
    char *text;           // a budget's bytes for each colour
};

// Begins a design whose records summary sums up: the summary of a first
// read of the same file. Records that stray outside its extents (the file
// changed in between) are drawn at its edge.
void thumbnail_start(thumbnail &t, const stitch_summary &summary);

// The callback for stitches_take, its context the thumbnail.
void thumbnail_take(void *context, const stitch &s);

// Appends the design's <svg> element to svg: what was taken since
// thumbnail_start, the whole file or as much of it as could be read.
void thumbnail_finish(thumbnail &t, page_text &svg);

// Gives the thumbnail's memory back; it is then all zero.
void thumbnail_free(thumbnail &t);

// Where a short line, d pixels along an axis, passes at its j-th quarter
// (j from 0 to 4), from its start: halves round away from the start on both
// axes alike, so that a diagonal stays one.
constexpr int thumbnail_quarter(int d, int j) {
    return d < 0 ? -((-d * j + 2) / 4) : (d * j + 2) / 4;
}

// The colour that colour block k (from 0) is drawn in, 0xrrggbb: the same
// wherever a design is drawn.
unsigned thumbnail_colour(long long k);
