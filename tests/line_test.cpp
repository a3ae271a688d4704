// SPDX-License-Identifier: MIT
// The command itself, run in this process over the in-memory platform that
// the fuzzer uses: for what no real output shows, a failed write after
// which later writes would have been taken.
#include "platform_memory.h"

#include <gtest/gtest.h>

#include <string>

int vorlin_main(int argc, char *argv[]);

namespace {

TEST(Line, FailedWriteDropsTheRest) {
    std::string design = "ST:  12345\r+X:  425\r-X:  425\r+Y:  460\r-Y:  460\r";
    design.resize(256, ' ');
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
        memory_file = reinterpret_cast<const unsigned char *>(design.data());
        memory_file_size = design.size();
        memory_out_size = 0;
        memory_writes = 0;
        memory_failing_write = row.failing_write;
        char program[] = "vorlin", arg[] = "rose.dst";
        char *argv[] = {program, arg, nullptr};
        EXPECT_EQ(vorlin_main(2, argv), row.exit);
        EXPECT_EQ(std::string(memory_out, memory_out_size), row.out);
        EXPECT_EQ(memory_writes, row.writes);
    }
}

} // namespace
