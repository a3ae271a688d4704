// SPDX-License-Identifier: MIT
// A DST design's stitches, read as they come, block by block: what its
// records say of its size and count, and each record for whoever draws it.
#pragma once

#include <stddef.h>

// Where the records start: the header and its padding come first.
enum { stitches_start = 512 };

enum stitch_kind { stitch_normal, stitch_jump, stitch_colour_change, stitch_end };

// Positions, counts and offsets are long long: a record moves the pen up to
// 121 a step, so a 32-bit long (Windows, i386) would wrap within a 53 MB
// file, and a file may be of any size.

// One record: its kind and where it leaves the pen, in tenths of a
// millimetre from the start point (0, 0), y up.
struct stitch {
    stitch_kind kind;
    long long x, y;
};

// What the records said so far. The extents are of the pen over every
// record read, the start point included; the end record moves nothing, and
// records after it are not read.
struct stitch_summary {
    long long min_x, max_x, min_y, max_y;
    long long before_end;     // whole records before the end record (all, without one)
    bool ended;               // an end record was met
    long long colour_blocks;  // 1 + the colour changes before the end
    long long jumps;          // records before the end whose third byte's top bits are 10
    long long colour_changes; // those whose top bits are 11
    // Set before the first byte is taken: a run of this many jumps in a
    // row or more is a trim, as machines cut the thread on one; 0 counts
    // none.
    long long trim_jumps;
    long long trims;
};

// The reader's state between blocks; all zero is the start of a file. Its
// summary is right once stitches_take has been called, even with no bytes:
// colour_blocks then counts the first block.
struct stitch_reader {
    long long offset;      // bytes of the file taken so far
    unsigned char part[3]; // a record begun in one block, ended in the next
    int part_size;
    long long x, y;
    long long jump_run; // the jumps in a row that the records so far end with
    stitch_summary summary;
};

// Takes the next n bytes of the file, from its byte 0 on (the header too,
// which is skipped). each, when not null, is called with context for every
// record, the end record included, in order.
void stitches_take(stitch_reader &reader, const unsigned char *bytes, size_t n,
                   void (*each)(void *context, const stitch &s) = nullptr, void *context = nullptr);

// The count a right header's ST gives: the records up to and including the
// end record; all whole records where there is none.
long long stitches_count(const stitch_summary &summary);

// The records before the end that are neither jumps nor colour changes.
long long stitches_made(const stitch_summary &summary);

// The colour blocks that a design's threads take: 1 + the colour changes
// where any stitch is made, 0 where none is.
long long stitches_colour_blocks(const stitch_summary &summary);
