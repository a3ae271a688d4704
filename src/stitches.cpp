// SPDX-License-Identifier: MIT
#include "stitches.h"

namespace {

// What a byte means in each place of a record, in one table: the loop
// then keeps one base address in a register, not four.
struct meaning {
    signed char x[3], y[3]; // the move of the byte as the record's 1st, 2nd, 3rd
    unsigned char kind;     // of the record, as its 3rd
    unsigned char unused;   // eight bytes: an entry's address is one scaled index
};

struct meanings {
    meaning of[256];
};

// The first byte's bits, from bit 7 down: y+1, y-1, y+9, y-9, x-9, x+9,
// x-1, x+1. The second byte's are the same at three times the weight, the
// third's bits 5 to 2 the same as the first's at nine times. The third's
// top two bits are the kind: 10 a jump, 11 a colour change, bit 6 alone a
// normal stitch; only 0xf3 itself ends the design.
constexpr meanings make_meanings() {
    meanings t{};
    const int scale[3] = {1, 3, 9}, mask[3] = {0xff, 0xff, 0x3c};
    for (int b = 0; b < 256; b++) {
        for (int place = 0; place < 3; place++) {
            int m = b & mask[place];
            int x = (m & 1) - (m >> 1 & 1) + 9 * ((m >> 2 & 1) - (m >> 3 & 1));
            int y = (m >> 7 & 1) - (m >> 6 & 1) + 9 * ((m >> 5 & 1) - (m >> 4 & 1));
            t.of[b].x[place] = (signed char)(x * scale[place]);
            t.of[b].y[place] = (signed char)(y * scale[place]);
        }
        t.of[b].kind = b == 0xf3     ? stitch_end
                       : b >> 6 == 3 ? stitch_colour_change
                       : b >> 6 == 2 ? stitch_jump
                                     : stitch_normal;
    }
    return t;
}

constexpr meanings table = make_meanings();

// The pen and the tallies of one call, held apart from the reader: the
// bytes may alias it and each may look at it, which would otherwise make
// every record store them all.
struct pen {
    long long x, y, min_x, max_x, min_y, max_y, changes;
    bool ended;
};

// Moves the pen by the whole records from r to end, or to the end record
// and past it; returns where it stopped.
inline const unsigned char *run(pen &p, const unsigned char *r, const unsigned char *end,
                                void (*each)(void *, const stitch &), void *context) {
    for (; r != end; r += 3) {
        const meaning &a = table.of[r[0]], &b = table.of[r[1]], &c = table.of[r[2]];
        p.x += a.x[0] + b.x[1] + c.x[2];
        p.y += a.y[0] + b.y[1] + c.y[2];
        p.min_x = p.x < p.min_x ? p.x : p.min_x;
        p.max_x = p.x > p.max_x ? p.x : p.max_x;
        p.min_y = p.y < p.min_y ? p.y : p.min_y;
        p.max_y = p.y > p.max_y ? p.y : p.max_y;
        if (each != nullptr)
            each(context, stitch{(stitch_kind)c.kind, p.x, p.y});
        if (r[2] == 0xf3) {
            p.ended = true;
            return r + 3;
        }
        p.changes += r[2] >= 0xc0; // 11 in the top bits, and not the end
    }
    return end;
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

    pen p = {reader.x, reader.y, s.min_x, s.max_x, s.min_y, s.max_y, 0, false};
    long long records = 0;
    if (reader.part_size > 0) {
        while (reader.part_size < 3 && n > 0) {
            reader.part[reader.part_size++] = *bytes++;
            n--;
        }
        if (reader.part_size < 3)
            return;
        reader.part_size = 0;
        run(p, reader.part, reader.part + 3, each, context);
        records = 1;
    }
    if (!p.ended) {
        const unsigned char *end = bytes + n / 3 * 3;
        const unsigned char *stop = run(p, bytes, end, each, context);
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
}

long long stitches_count(const stitch_summary &summary) {
    return summary.before_end + (summary.ended ? 1 : 0);
}
