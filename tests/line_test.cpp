// SPDX-License-Identifier: MIT
// The command itself, run in this process over the in-memory platform that
// the fuzzer uses: for what no real output shows, a failed write after
// which later writes would have been taken.
#include "platform_memory.h"

#include <gtest/gtest.h>

#include <string>

int vorlin_main(int argc, char *argv[]);

namespace {

const std::string kDesign = [] {
    std::string design = "ST:  12345\r+X:  425\r-X:  425\r+Y:  460\r-Y:  460\r";
    design.resize(256, ' ');
    return design;
}();

int run(int failing_write, size_t read_most = 0, size_t read_fails = (size_t)-1,
        size_t size = kDesign.size()) {
    memory_file = reinterpret_cast<const unsigned char *>(kDesign.data());
    memory_file_size = size;
    memory_read_most = read_most;
    memory_read_fails = read_fails;
    memory_reads = 0;
    memory_out_size = 0;
    memory_writes = 0;
    memory_failing_write = failing_write;
    char program[] = "vorlin", arg[] = "rose.dst";
    char *argv[] = {program, arg, nullptr};
    return vorlin_main(2, argv);
}

TEST(Line, FailedWriteDropsTheRest) {
    const struct {
        const char *name;
        int failing_write; // 1-based; 0: none fails
        const char *out;
        int exit, writes;
    } rows[] = {
        {"every_write_taken", 0, "rose;85 x 92mm;12345;\r\n", 0, 5},
        {"first_fails_nothing_more_tried", 1, "", 3, 1},
        {"second_fails_only_name_written", 2, "rose;", 3, 2},
        {"line_end_fails", 5, "rose;85 x 92mm;12345;", 3, 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.failing_write), row.exit);
        EXPECT_EQ(std::string(memory_out, memory_out_size), row.out);
        EXPECT_EQ(memory_writes, row.writes);
    }
}

// A pipe or a share may hand the header over in pieces: it is read on
// until it is whole, and only a failed read or the end of the file before
// then leaves it unread. Whole at the first read, it takes no second.
TEST(Line, HeaderReadOnUntilWhole) {
    const struct {
        const char *name;
        size_t read_most, read_fails, size;
        const char *out;
        int exit, reads;
    } rows[] = {
        {"whole_in_one_read_no_second", 0, (size_t)-1, 256, "rose;85 x 92mm;12345;\r\n", 0, 1},
        {"pieces_of_100_read_on", 100, (size_t)-1, 256, "rose;85 x 92mm;12345;\r\n", 0, 3},
        {"pieces_of_1_read_on", 1, (size_t)-1, 256, "rose;85 x 92mm;12345;\r\n", 0, 256},
        {"read_failing_after_100_none", 100, 100, 256, "", 2, 2},
        {"read_failing_at_once_none", 0, 0, 256, "", 2, 1},
        {"end_after_255_in_pieces_none", 100, (size_t)-1, 255, "", 2, 4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(0, row.read_most, row.read_fails, row.size), row.exit);
        EXPECT_EQ(std::string(memory_out, memory_out_size), row.out);
        EXPECT_EQ(memory_reads, row.reads);
    }
    memory_read_most = 0;
    memory_read_fails = (size_t)-1;
}

// The x87 unit keeps 64 significand bits unless told otherwise, and which
// values stay in its registers is the compiler's choice: the command sets
// double precision itself before it decodes. No output of today's builds
// shows it missing (a search of 5,500 pairs on an LTO -O3 build found
// none), so the control word it leaves is checked, from the power-on
// default.
TEST(Line, SetsX87DoublePrecision) {
#if defined(__i386__)
    unsigned short control = 0x37f;
    __asm__ volatile("fldcw %0" : : "m"(control));
    EXPECT_EQ(run(0), 0);
    __asm__ volatile("fnstcw %0" : "=m"(control));
    EXPECT_EQ(control & 0x300, 0x200) << "precision control left at " << (control >> 8 & 3);
#else
    GTEST_SKIP() << "no x87 unit in use here";
#endif
}

} // namespace
