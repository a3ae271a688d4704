// SPDX-License-Identifier: MIT
#include "pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call of a reader whose reads wait: ms after the first, the designs
// read by then, the readers reading, and the answer wanted. started: how
// many of those asked for the caller started, -1 for all.
struct call {
    long long ms;
    size_t read;
    int readers;
    int want;
    int started = -1;
};

struct pace_row {
    const char *name;
    int most = 64;
    std::vector<call> calls;
};

TEST(Pace, ReadersDoubleWhileTheRateRises) {
    const std::vector<pace_row> rows = {
        {.name = "first_window_over_doubles_the_readers", .calls = {{0, 0, 8, 0}, {10, 8, 8, 8}}},
        {.name = "window_shorter_than_10_ms_starts_none",
         .calls = {{0, 0, 8, 0}, {9, 1000, 8, 0}, {10, 1001, 8, 8}}},
        {.name = "window_with_fewer_designs_than_readers_starts_none",
         .calls = {{0, 0, 8, 0}, {500, 7, 8, 0}, {501, 8, 8, 8}}},
        // 10 designs a millisecond; after the doubling, 16 more begin the
        // window, and 11.1 a millisecond come in over it.
        {.name = "doubling_that_raised_the_rate_a_tenth_doubles_again",
         .calls = {{0, 0, 8, 0}, {10, 100, 8, 8}, {12, 116, 16, 0}, {22, 227, 16, 16}}},
        {.name = "doubling_that_raised_it_less_is_taken_back",
         .calls = {{0, 0, 8, 0}, {10, 100, 8, 8}, {12, 116, 16, 0}, {22, 225, 16, -8}}},
        {.name = "doubling_that_lowered_it_is_taken_back",
         .calls = {{0, 0, 8, 0}, {10, 100, 8, 8}, {12, 116, 16, 0}, {22, 150, 16, -8}}},
        {.name = "after_a_step_back_the_readers_stay",
         .calls = {{0, 0, 8, 0},
                   {10, 100, 8, 8},
                   {12, 116, 16, 0},
                   {22, 150, 16, -8},
                   {1000, 100000, 8, 0}}},
        {.name = "only_the_readers_started_are_taken_back",
         .calls = {{0, 0, 8, 0}, {10, 100, 8, 8, 3}, {12, 111, 11, 0}, {22, 150, 11, -3}}},
        // From the doubling, 141 in 13 ms would not pay; from when the
        // readers have one each, 125 in 10 ms does.
        {.name = "window_after_a_doubling_begins_once_each_reader_has_one",
         .calls = {{0, 0, 8, 0},
                   {10, 100, 8, 8},
                   {12, 115, 16, 0},
                   {13, 116, 16, 0},
                   {23, 241, 16, 16}}},
        // A reader asks as soon as it has brought one in: from that first
        // call, 126 in 14 ms would not pay; from the 16th design since the
        // doubling, 111 in 10 ms does.
        {.name = "window_after_a_doubling_waits_for_each_reader_not_the_first_call",
         .calls = {{0, 0, 8, 0},
                   {10, 100, 8, 8},
                   {11, 101, 16, 0},
                   {15, 116, 16, 0},
                   {25, 227, 16, 16}}},
        {.name = "doublings_stop_at_the_most",
         .calls = {{0, 0, 40, 0},
                   {10, 100, 40, 24},
                   {11, 164, 64, 0},
                   {21, 400, 64, 0},
                   {1000, 100000, 64, 0}}},
        {.name = "doubling_to_the_most_that_did_not_pay_is_taken_back",
         .most = 16,
         .calls = {{0, 0, 8, 0}, {10, 100, 8, 8}, {11, 116, 16, 0}, {21, 216, 16, -8}}},
    };
    for (const pace_row &row : rows) {
        SCOPED_TRACE(row.name);
        pace p = {};
        for (const call &c : row.calls) {
            SCOPED_TRACE(c.ms);
            // Any clock: the first call's time is not 0.
            const long long now = (1000 + c.ms) * 1000000;
            int step = pace_readers(p, now, c.read, c.readers, row.most);
            EXPECT_EQ(step, c.want);
            if (step > 0)
                p.added = c.started < 0 ? step : c.started;
        }
    }
}

} // namespace
