// SPDX-License-Identifier: MIT
// How many readers a catalogue's storage rewards: the readers double while
// each doubling raises the designs read a second, and the last doubling is
// taken back once one does not.
#pragma once

#include <stddef.h>

// The pace of the reading, from one window of time to the next. All zero
// to begin.
struct pace {
    long long began;  // when the window began, in nanoseconds; 0 before the first
    size_t read_then; // designs read by then
    double rate;      // designs a nanosecond in the window before
    int added;        // readers the last doubling started, still to judge
    bool settling;    // since that doubling, the window waits to begin
    bool settled;     // a doubling did not pay: no more
};

// Called by a reader whose reads wait, at time now, when read designs
// are in and readers (of at most most) are reading: how many readers to
// start, or, below zero, to stop. Whoever starts them sets added to as
// many as it did.
int pace_readers(pace &p, long long now, size_t read, int readers, int most);
