// SPDX-License-Identifier: MIT
#include "stitches.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Feeds stitch files built in memory to stitches_take and compares the stitches and totals that
// come out with tables of expected values. A stitch_reader starts zeroed, takes the header bytes
// before the records, and carries its state from call to call, so each file gets a reader of its
// own. The table tests for designs and counts repeat each row at several block sizes, so a result
// that depends on where a block ends fails. take gathers stitches through a callback, while the
// counting and far-pen tests pass none and read just the summary. The comparison and PrintTo stand
// outside the unnamed namespace, beside stitch, where gtest finds them by argument-dependent
// lookup.
static bool operator==(const stitch &a, const stitch &b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y;
}

// gtest calls this to show a stitch in a failure message instead of its raw bytes.
static void PrintTo(const stitch &s, std::ostream *out) {
    // Indexed by kind, so the order has to follow the values of the enumerators.
    static const char *const names[] = {"normal", "jump", "colour_change", "end"};
    *out << names[s.kind] << " (" << s.x << ", " << s.y << ")";
}

namespace {

using bytes = std::vector<unsigned char>;

// What one feeding leaves: the reader after its last block, for its summary, and the stitches in
// the order they were delivered.
struct taken {
    stitch_reader reader{};
    std::vector<stitch> stitches;
};

// The callback for stitches_take. context is the pointer given as that call's last argument, so it
// has to point to a std::vector<stitch>; the cast checks nothing. The stitch is copied into the
// vector.
void keep(void *context, const stitch &s) {
    static_cast<std::vector<stitch> *>(context)->push_back(s);
}

// A file of header bytes (spaces, which would move the pen if they were
// read as records), then records, fed in blocks of block bytes (0: whole).
taken take(size_t header, const bytes &records, size_t block) {
    bytes file(header, ' ');
    file.insert(file.end(), records.begin(), records.end());
    taken t;
    size_t at = 0;
    // The body runs before the test, so stitches_take is called at least once, even for an empty
    // file.
    do {
        // n is block, or what is left when that is less. With a 512-byte header, 5 record bytes
        // and blocks of 7, there are 73 full calls (511 bytes), then one of 6 that holds the last
        // header byte and the records.
        size_t n = block == 0 || file.size() - at < block ? file.size() - at : block;
        stitches_take(t.reader, file.data() + at, n, keep, &t.stitches);
        at += n;
    } while (at < file.size());
    return t;
}

// One record on its own after the header. As the pen starts at (0, 0), want is both the position
// reached and the move itself.
struct move_row {
    const char *name;
    bytes record;
    stitch want;
};

// A record's bits each add a signed weight of 1, 3, 9, 27 or 81 to one axis, so the single-bit
// rows pin each weight and the later ones their sums. All five plus weights give 1 + 3 + 9 + 27 +
// 81 = 121. The top bits of the third byte choose the kind without disturbing the move: in 0,
// 0x80, 0xd3 the second byte gives y+3 and bit 4 of the third y-81, hence -78, while bits 7 and 6
// make it a colour change.
TEST(Stitches, EachRecordMovesAndIsClassified) {
    const std::vector<move_row> rows = {
        {.name = "b1_bit0_x_plus_1", .record = {0x01, 0, 0x03}, .want = {stitch_normal, 1, 0}},
        {.name = "b1_bit1_x_minus_1", .record = {0x02, 0, 0x03}, .want = {stitch_normal, -1, 0}},
        {.name = "b1_bit2_x_plus_9", .record = {0x04, 0, 0x03}, .want = {stitch_normal, 9, 0}},
        {.name = "b1_bit3_x_minus_9", .record = {0x08, 0, 0x03}, .want = {stitch_normal, -9, 0}},
        {.name = "b1_bit4_y_minus_9", .record = {0x10, 0, 0x03}, .want = {stitch_normal, 0, -9}},
        {.name = "b1_bit5_y_plus_9", .record = {0x20, 0, 0x03}, .want = {stitch_normal, 0, 9}},
        {.name = "b1_bit6_y_minus_1", .record = {0x40, 0, 0x03}, .want = {stitch_normal, 0, -1}},
        {.name = "b1_bit7_y_plus_1", .record = {0x80, 0, 0x03}, .want = {stitch_normal, 0, 1}},
        {.name = "b2_bit0_x_plus_3", .record = {0, 0x01, 0x03}, .want = {stitch_normal, 3, 0}},
        {.name = "b2_bit1_x_minus_3", .record = {0, 0x02, 0x03}, .want = {stitch_normal, -3, 0}},
        {.name = "b2_bit2_x_plus_27", .record = {0, 0x04, 0x03}, .want = {stitch_normal, 27, 0}},
        {.name = "b2_bit3_x_minus_27", .record = {0, 0x08, 0x03}, .want = {stitch_normal, -27, 0}},
        {.name = "b2_bit4_y_minus_27", .record = {0, 0x10, 0x03}, .want = {stitch_normal, 0, -27}},
        {.name = "b2_bit5_y_plus_27", .record = {0, 0x20, 0x03}, .want = {stitch_normal, 0, 27}},
        {.name = "b2_bit6_y_minus_3", .record = {0, 0x40, 0x03}, .want = {stitch_normal, 0, -3}},
        {.name = "b2_bit7_y_plus_3", .record = {0, 0x80, 0x03}, .want = {stitch_normal, 0, 3}},
        {.name = "b3_bit2_x_plus_81", .record = {0, 0, 0x07}, .want = {stitch_normal, 81, 0}},
        {.name = "b3_bit3_x_minus_81", .record = {0, 0, 0x0b}, .want = {stitch_normal, -81, 0}},
        {.name = "b3_bit4_y_minus_81", .record = {0, 0, 0x13}, .want = {stitch_normal, 0, -81}},
        {.name = "b3_bit5_y_plus_81", .record = {0, 0, 0x23}, .want = {stitch_normal, 0, 81}},
        {.name = "every_plus_bit_is_121",
         .record = {0xa5, 0xa5, 0x27},
         .want = {stitch_normal, 121, 121}},
        {.name = "every_minus_bit_is_minus_121",
         .record = {0x5a, 0x5a, 0x1b},
         .want = {stitch_normal, -121, -121}},
        {.name = "plus_and_minus_of_a_weight_cancel",
         .record = {0xff, 0xff, 0x3f},
         .want = {stitch_normal, 0, 0}},
        // 50 = 81 - 27 - 3 - 1 on x; -50 on y.
        {.name = "mixed_digits_add",
         .record = {0x82, 0xaa, 0x17},
         .want = {stitch_normal, 50, -50}},
        {.name = "b3_low_bits_move_nothing",
         .record = {0x01, 0, 0x00},
         .want = {stitch_normal, 1, 0}},
        // Read as the first byte's bits, they would be x+1 and x-1.
        {.name = "b3_bit0_moves_nothing", .record = {0, 0, 0x01}, .want = {stitch_normal, 0, 0}},
        {.name = "b3_bit1_moves_nothing", .record = {0, 0, 0x02}, .want = {stitch_normal, 0, 0}},
        {.name = "b3_bit6_alone_is_normal",
         .record = {0x01, 0, 0x43},
         .want = {stitch_normal, 1, 0}},
        {.name = "jump_moves", .record = {0x01, 0, 0x87}, .want = {stitch_jump, 82, 0}},
        {.name = "colour_change_moves",
         .record = {0, 0x80, 0xd3},
         .want = {stitch_colour_change, 0, -78}},
        {.name = "end_record_moves_nothing",
         .record = {0x05, 0x05, 0xf3},
         .want = {stitch_end, 0, 0}},
        {.name = "f7_is_a_colour_change_not_the_end",
         .record = {0, 0, 0xf7},
         .want = {stitch_colour_change, 81, 0}},
    };
    for (const move_row &row : rows) {
        SCOPED_TRACE(row.name);
        taken t = take(stitches_start, row.record, 0);
        // Comparing whole vectors also fails if the record yields no stitch or more than one.
        EXPECT_EQ(t.stitches, std::vector<stitch>{row.want});
    }
}

// The defaults describe a file of header alone, so a row states just what differs from that.
struct design_row {
    const char *name;
    size_t header = stitches_start;
    bytes records{};
    std::vector<stitch> want{};
    // The extents include the start at (0, 0), so a minimum is at most 0 and a maximum at least 0.
    long long min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    // Records ahead of the end record; the end record itself is left out here but included in
    // count.
    long long before_end = 0;
    bool ended = false;
    // One more than the colour changes, and so 1 even for a file with no records. The count taken
    // from stitches_colour_blocks in the later test differs: it is 0 without a stitch.
    long long colour_blocks = 1;
    long long count = 0;
};

// Positions are absolute and add up from record to record. In the extents row the first record
// goes to (9 + 27, 81) = (36, 81), the second moves x by -9 - 27 - 81 = -117 to -81, and the third
// moves y by -27 to 54. The extents are then x from -81 to 36 and y from 0 to 81, the 0 coming
// from the start.
TEST(Stitches, DesignsInAnyBlocks) {
    const std::vector<design_row> rows = {
        {.name = "under_512_bytes_has_no_records", .header = stitches_start - 1},
        {.name = "exactly_512_bytes_has_no_records"},
        {.name = "partial_last_record_is_not_a_record",
         .records = {0x01, 0, 0x03, 0x04, 0x04},
         .want = {{stitch_normal, 1, 0}},
         .max_x = 1,
         .before_end = 1,
         .count = 1},
        {.name = "extents_span_every_position_and_the_start",
         .records = {0x04, 0x04, 0x23, 0x08, 0x08, 0x8b, 0x00, 0x10, 0x03},
         .want = {{stitch_normal, 36, 81}, {stitch_jump, -81, 81}, {stitch_normal, -81, 54}},
         .min_x = -81,
         .max_x = 36,
         .max_y = 81,
         .before_end = 3,
         .count = 3},
        // 0xf7 is a colour change, not the end.
        {.name = "colour_changes_open_blocks",
         .records = {0x01, 0, 0xf7, 0x01, 0, 0x03, 0x01, 0, 0xc3},
         .want = {{stitch_colour_change, 82, 0},
                  {stitch_normal, 83, 0},
                  {stitch_colour_change, 84, 0}},
         .max_x = 84,
         .before_end = 3,
         .colour_blocks = 3,
         .count = 3},
        {.name = "end_record_stops_the_count_and_moves_no_pen",
         .records = {0x01, 0, 0x03, 0x00, 0x40, 0xf3},
         .want = {{stitch_normal, 1, 0}, {stitch_end, 1, 0}},
         .max_x = 1,
         .before_end = 1,
         .ended = true,
         .count = 2},
        // 05 05 read as a move would be 40 to the right.
        {.name = "end_record_05_05_leaves_the_extents",
         .records = {0x01, 0, 0x03, 0x05, 0x05, 0xf3},
         .want = {{stitch_normal, 1, 0}, {stitch_end, 1, 0}},
         .max_x = 1,
         .before_end = 1,
         .ended = true,
         .count = 2},
        {.name = "end_as_first_record_is_counted",
         .records = {0, 0, 0xf3},
         .want = {{stitch_end, 0, 0}},
         .ended = true,
         .count = 1},
        {.name = "records_after_the_end_are_ignored",
         // In blocks of 7 the end record ends in the block that holds the
         // next record whole.
         .records = {0x01, 0x00, 0x03, 0x01, 0x00, 0x03, 0x01, 0x00, 0x03, 0x01, 0x00, 0x03,
                     0x01, 0x00, 0xf3, 0x04, 0x00, 0xc3, 0x10, 0x00, 0x03, 0x20, 0x20},
         .want = {{stitch_normal, 1, 0},
                  {stitch_normal, 2, 0},
                  {stitch_normal, 3, 0},
                  {stitch_normal, 4, 0},
                  {stitch_end, 4, 0}},
         .max_x = 4,
         .before_end = 4,
         .ended = true,
         .count = 5},
    };
    for (const design_row &row : rows) {
        SCOPED_TRACE(row.name);
        // Blocks of 1 and 2 bytes split each record between calls. So do blocks of 3, because the
        // header's 512 bytes are 170 blocks and 2 bytes over, which puts a record's first byte in
        // one block and its other two in the next.
        for (size_t block : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(block);
            taken t = take(row.header, row.records, block);
            EXPECT_EQ(t.stitches, row.want);
            const stitch_summary &got = t.reader.summary;
            EXPECT_EQ(got.min_x, row.min_x);
            EXPECT_EQ(got.max_x, row.max_x);
            EXPECT_EQ(got.min_y, row.min_y);
            EXPECT_EQ(got.max_y, row.max_y);
            EXPECT_EQ(got.before_end, row.before_end);
            EXPECT_EQ(got.ended, row.ended);
            EXPECT_EQ(got.colour_blocks, row.colour_blocks);
            EXPECT_EQ(stitches_count(got), row.count);
        }
    }
}

// Records by kind: S a stitch, J a jump, C a colour change, E the end;
// each moves the pen one to the right.
bytes records_of(const std::string &kinds) {
    bytes r;
    for (char k : kinds) {
        // Bit 7 alone marks a jump and bits 7 and 6 together a colour change; 0xf3 is the end
        // record. A letter other than J, C or E falls through to a plain stitch.
        unsigned char third = k == 'J' ? 0x83 : k == 'C' ? 0xc3 : k == 'E' ? 0xf3 : 0x03;
        r.insert(r.end(), {0x01, 0, third});
    }
    return r;
}

// blocks is one more than changes when the design has a plain stitch and 0 when it has none, so
// CSSE expects 2 and CCE expects 0.
struct count_row {
    const char *name;
    std::string kinds;
    // The length a run of consecutive jumps needs to count as a trim; 0 turns the counting off.
    long long trim_jumps = 3;
    long long stitches = 0, jumps = 0, trims = 0, changes = 0, blocks = 0;
};

// A trim is counted once for a run, however long, and a stitch or a colour change ends the run:
// SJJCJJSE holds two runs of 2, not one of 4, and so no trim. In the last row the first 65,536
// records end with the first J, leaving two jumps for the next portion, so a run length that
// started afresh there would miss the trim.
TEST(Stitches, CountsInAnyBlocks) {
    const std::vector<count_row> rows = {
        {.name = "no_records_no_blocks", .kinds = ""},
        {.name = "end_alone_no_blocks", .kinds = "E"},
        {.name = "each_kind_counted",
         .kinds = "SJSCSSE",
         .stitches = 4,
         .jumps = 1,
         .changes = 1,
         .blocks = 2},
        {.name = "three_jumps_in_a_row_are_a_trim",
         .kinds = "SJJJSE",
         .stitches = 2,
         .jumps = 3,
         .trims = 1,
         .blocks = 1},
        {.name = "two_jumps_are_none", .kinds = "SJJSJJSE", .stitches = 3, .jumps = 4, .blocks = 1},
        {.name = "a_long_run_is_one_trim",
         .kinds = "SJJJJJJJSE",
         .stitches = 2,
         .jumps = 7,
         .trims = 1,
         .blocks = 1},
        {.name = "runs_apart_are_two_trims",
         .kinds = "SJJJSJJJJS",
         .stitches = 3,
         .jumps = 7,
         .trims = 2,
         .blocks = 1},
        {.name = "a_colour_change_breaks_a_run",
         .kinds = "SJJCJJSE",
         .stitches = 2,
         .jumps = 4,
         .changes = 1,
         .blocks = 2},
        {.name = "a_trim_at_the_end",
         .kinds = "SJJJE",
         .stitches = 1,
         .jumps = 3,
         .trims = 1,
         .blocks = 1},
        {.name = "a_trim_at_the_end_of_a_cut_file",
         .kinds = "SSJJJ",
         .stitches = 2,
         .jumps = 3,
         .trims = 1,
         .blocks = 1},
        {.name = "jumps_only_no_blocks", .kinds = "JJJJE", .jumps = 4, .trims = 1},
        {.name = "colour_changes_only_no_blocks", .kinds = "CCE", .changes = 2},
        {.name = "a_change_before_the_first_stitch_opens_a_block",
         .kinds = "CSSE",
         .stitches = 2,
         .changes = 1,
         .blocks = 2},
        {.name = "records_after_the_end_not_counted",
         .kinds = "SJJESJJJC",
         .stitches = 1,
         .jumps = 2,
         .blocks = 1},
        {.name = "trim_jumps_1_each_run_a_trim",
         .kinds = "SJSJJSE",
         .trim_jumps = 1,
         .stitches = 3,
         .jumps = 3,
         .trims = 2,
         .blocks = 1},
        {.name = "trim_jumps_0_counts_none",
         .kinds = "SJJJJSE",
         .trim_jumps = 0,
         .stitches = 2,
         .jumps = 4,
         .blocks = 1},
        // The reader sums at most 65,536 records at a time.
        {.name = "a_run_across_the_readers_runs",
         .kinds = std::string(65535, 'S') + "JJJSE",
         .stitches = 65536,
         .jumps = 3,
         .trims = 1,
         .blocks = 1},
    };
    for (const count_row &row : rows) {
        SCOPED_TRACE(row.name);
        // 0 feeds the file in one call. The last size, in bytes, is that of 65,536 records, but
        // the header takes up 512 of them, so in the longest row that block ends inside a record.
        for (size_t block : {0, 1, 2, 3, 7, 65536 * 3}) {
            SCOPED_TRACE(block);
            bytes file(stitches_start, ' ');
            const bytes r = records_of(row.kinds);
            file.insert(file.end(), r.begin(), r.end());
            stitch_reader reader{};
            // Set before the first bytes go in, because the trims are counted as the records are
            // read.
            reader.summary.trim_jumps = row.trim_jumps;
            // For block 0 the step is the whole file, which ends the loop after one call; a step
            // of 0 would never end.
            for (size_t at = 0; at < file.size(); at += block == 0 ? file.size() : block)
                stitches_take(reader, file.data() + at,
                              block == 0 ? file.size() : std::min(block, file.size() - at));
            // No call tells the reader that the file is over, so a trim has to be in the summary
            // as soon as its run is long enough: SSJJJ stops in the middle of a run and still
            // expects one.
            const stitch_summary &got = reader.summary;
            EXPECT_EQ(stitches_made(got), row.stitches);
            EXPECT_EQ(got.jumps, row.jumps);
            EXPECT_EQ(got.trims, row.trims);
            EXPECT_EQ(got.colour_changes, row.changes);
            EXPECT_EQ(stitches_colour_blocks(got), row.blocks);
        }
    }
}

// 18 million records of (121, -121), 54 MB, take the pen past 2^31 on both
// axes: a 32-bit position would wrap, whether the records come in blocks
// or in one call.
TEST(Stitches, FarPenDoesNotWrap) {
    // 18,000,280 records, which at 121 each reach 2,178,033,880, above the 2,147,483,647 a signed
    // 32-bit number holds. 21845 records are 65,535 bytes, so the smaller block size divides the
    // data into 824 blocks of whole records.
    const long long records = 21845LL * 824;
    bytes all;
    // Reserved in one go, so the 54 MB are not copied again and again as the vector grows.
    all.reserve((size_t)records * 3);
    for (long long i = 0; i < records; i++)
        all.insert(all.end(), {0x55, 0x55, 0x17});
    struct row {
        const char *name;
        size_t block;
    };
    const std::vector<row> rows = {
        {.name = "in_blocks_of_64_kib", .block = (size_t)21845 * 3},
        {.name = "in_one_call", .block = all.size()},
    };
    for (const row &row : rows) {
        SCOPED_TRACE(row.name);
        stitch_reader reader{};
        const bytes header(stitches_start, ' ');
        // The header goes in by a call of its own, so the record blocks below start on a record.
        stitches_take(reader, header.data(), header.size());
        for (size_t at = 0; at < all.size(); at += row.block)
            stitches_take(reader, all.data() + at, std::min(row.block, all.size() - at));
        EXPECT_EQ(reader.summary.max_x, 121 * records);
        EXPECT_EQ(reader.summary.min_y, -121 * records);
        // The pen goes just right and down, so the other two extents stay at the start.
        EXPECT_EQ(reader.summary.min_x, 0);
        EXPECT_EQ(reader.summary.max_y, 0);
        EXPECT_EQ(stitches_count(reader.summary), records);
    }
}

} // namespace
