// SPDX-License-Identifier: MIT
#include "stitches.h"

namespace {

// What a byte moves the pen by in each place of a record, x and y in one
// number: x + y * 2^32. One add then moves both; see run.
struct moves {
    long long of[3][256];
};

// The first byte's bits, from bit 7 down: y+1, y-1, y+9, y-9, x-9, x+9,
// x-1, x+1. The second byte's are the same at three times the weight, the
// third's bits 5 to 2 the same as the first's at nine times. The third's
// top two bits are the kind: 10 a jump, 11 a colour change, bit 6 alone a
// normal stitch; only 0xf3 itself ends the design.
constexpr moves make_moves() {
    moves t{};
    const int scale[3] = {1, 3, 9}, mask[3] = {0xff, 0xff, 0x3c};
    for (int b = 0; b < 256; b++) {
        for (int place = 0; place < 3; place++) {
            int m = b & mask[place];
            long long x = (m & 1) - (m >> 1 & 1) + 9 * ((m >> 2 & 1) - (m >> 3 & 1));
            long long y = (m >> 7 & 1) - (m >> 6 & 1) + 9 * ((m >> 5 & 1) - (m >> 4 & 1));
            t.of[place][b] = (x + y * 4294967296LL) * scale[place];
        }
    }
    return t;
}

constexpr moves table = make_moves();

stitch_kind kind_of(unsigned char third) {
    return third == 0xf3     ? stitch_end
           : third >> 6 == 3 ? stitch_colour_change
           : third >> 6 == 2 ? stitch_jump
                             : stitch_normal;
}

// The pen and the tallies of one call, held apart from the reader: the
// bytes may alias it and each may look at it, which would otherwise make
// every record store them all.
struct pen {
    long long x, y, min_x, max_x, min_y, max_y, changes;
    bool ended;
    long long jumps, trims, trim_jumps;
    long long jump_run; // the jumps in a row that the records so far end with
};

// Records a run takes at most: their moves stay far within 2^31.
enum { most_in_run = 65536 };

// Moves the pen by the whole records from r to end, at most most_in_run of
// them, or to the end record and past it; returns where it stopped.
//
// The moves from where the run began are summed as one unsigned number,
// 2^31 + x in its low half and 2^31 + y in its high half: neither half then
// goes below zero or past 2^32, so no borrow or carry crosses between them,
// and each is read off with one instruction. This is the inner loop of
// reading a folder's stitches: an instruction a record is a few percent.
inline const unsigned char *run(pen &p, const unsigned char *r, const unsigned char *end,
                                void (*each)(void *, const stitch &), void *context) {
    const unsigned zero = 0x80000000u;
    if ((size_t)(end - r) / 3 > most_in_run)
        end = r + (size_t)3 * most_in_run;
    unsigned long long moved = (unsigned long long)zero << 32 | zero;
    unsigned least_x = zero, most_x = zero, least_y = zero, most_y = zero;
    // A jump's run goes on when the record before it was a jump: where the
    // last jump ended, or this run's start, when the runs before ended
    // with jumps. Stitches, the most of the records, touch none of this.
    long long jump_run = p.jump_run;
    const unsigned char *after_jump = jump_run > 0 ? r : nullptr;
    for (; r != end; r += 3) {
        if (r[2] >= 0x80) {
            if (r[2] == 0xf3) {
                // The end moves no pen, whatever its first two bytes say.
                if (each != nullptr)
                    each(context, stitch{stitch_end, p.x + (unsigned)moved - zero,
                                         p.y + (unsigned)(moved >> 32) - zero});
                p.ended = true;
                r += 3;
                break;
            }
            if (r[2] >= 0xc0) {
                p.changes++;
            } else {
                p.jumps++;
                jump_run = r == after_jump ? jump_run + 1 : 1;
                after_jump = r + 3;
                p.trims += jump_run == p.trim_jumps;
            }
        }
        moved += (unsigned long long)(table.of[0][r[0]] + table.of[1][r[1]] + table.of[2][r[2]]);
        unsigned x = (unsigned)moved, y = (unsigned)(moved >> 32);
        least_x = x < least_x ? x : least_x;
        most_x = x > most_x ? x : most_x;
        least_y = y < least_y ? y : least_y;
        most_y = y > most_y ? y : most_y;
        if (each != nullptr)
            each(context, stitch{kind_of(r[2]), p.x + x - zero, p.y + y - zero});
    }
    p.jump_run = after_jump == r ? jump_run : 0;
    long long from_x = p.x - zero, from_y = p.y - zero;
    p.min_x = from_x + least_x < p.min_x ? from_x + least_x : p.min_x;
    p.max_x = from_x + most_x > p.max_x ? from_x + most_x : p.max_x;
    p.min_y = from_y + least_y < p.min_y ? from_y + least_y : p.min_y;
    p.max_y = from_y + most_y > p.max_y ? from_y + most_y : p.max_y;
    p.x = from_x + (unsigned)moved;
    p.y = from_y + (unsigned)(moved >> 32);
    return r;
}

// Moves the pen by every whole record from r to end, run by run.
const unsigned char *run_all(pen &p, const unsigned char *r, const unsigned char *end,
                             void (*each)(void *, const stitch &), void *context) {
    while (r != end && !p.ended)
        r = run(p, r, end, each, context);
    return r;
}

} // namespace

void stitches_take(stitch_reader &reader, const unsigned char *bytes, size_t n,
                   void (*each)(void *context, const stitch &s), void *context) {
    stitch_summary &s = reader.summary;
    if (reader.offset < stitches_start) {
        s.colour_blocks = 1;
        auto header = (size_t)(stitches_start - reader.offset);
        if (n <= header) {
            reader.offset += (long long)n;
            return;
        }
        reader.offset = stitches_start;
        bytes += header;
        n -= header;
    }
    reader.offset += (long long)n;
    if (s.ended)
        return;

    pen p = {reader.x, reader.y, s.min_x, s.max_x, s.min_y,      s.max_y,
             0,        false,    0,       0,       s.trim_jumps, reader.jump_run};
    long long records = 0;
    if (reader.part_size > 0) {
        while (reader.part_size < 3 && n > 0) {
            reader.part[reader.part_size++] = *bytes++;
            n--;
        }
        if (reader.part_size < 3)
            return;
        reader.part_size = 0;
        run_all(p, reader.part, reader.part + 3, each, context);
        records = 1;
    }
    if (!p.ended) {
        const unsigned char *end = bytes + n / 3 * 3;
        const unsigned char *stop = run_all(p, bytes, end, each, context);
        records += (stop - bytes) / 3;
        if (!p.ended) {
            for (size_t i = 0; i < n % 3; i++)
                reader.part[i] = end[i];
            reader.part_size = (int)(n % 3);
        }
    }
    reader.x = p.x;
    reader.y = p.y;
    s.min_x = p.min_x;
    s.max_x = p.max_x;
    s.min_y = p.min_y;
    s.max_y = p.max_y;
    s.before_end += records - (p.ended ? 1 : 0);
    s.ended = p.ended;
    s.colour_blocks += p.changes;
    s.colour_changes += p.changes;
    s.jumps += p.jumps;
    s.trims += p.trims;
    reader.jump_run = p.jump_run;
}

long long stitches_count(const stitch_summary &summary) {
    return summary.before_end + (summary.ended ? 1 : 0);
}

long long stitches_made(const stitch_summary &summary) {
    return summary.before_end - summary.jumps - summary.colour_changes;
}

long long stitches_colour_blocks(const stitch_summary &summary) {
    return stitches_made(summary) > 0 ? summary.colour_changes + 1 : 0;
}
