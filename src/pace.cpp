// SPDX-License-Identifier: MIT
#include "pace.h"

// A window lasts until there are as many designs in as readers, and at
// least 10 ms, so that a rate is not one design's luck. After a doubling
// it begins only once as many are in again: the readers just started have
// then brought in their first, and the window times them under way.
static const long long shortest_window = 10000000;

// Twice the readers give twice the rate where each read waits out a fixed
// delay. A doubling that gives less than a tenth more, about what one
// window differs from the next, did not raise it: the storage serves no
// more at once, and the readers added only contend.
static const double paid = 1.1;

int pace_readers(pace &p, long long now, size_t read, int readers, int most) {
    if (p.settled)
        return 0;
    size_t got = read - p.read_then;
    if (p.began == 0 || (p.settling && got >= (size_t)readers)) {
        p.began = now;
        p.read_then = read;
        p.settling = false;
        return 0;
    }
    if (p.settling || now - p.began < shortest_window || got < (size_t)readers)
        return 0;
    double rate = (double)got / (double)(now - p.began);
    if (p.added > 0 && rate < p.rate * paid) {
        p.settled = true;
        return -p.added;
    }
    int more = readers < most - readers ? readers : most - readers;
    if (more <= 0) {
        p.settled = true;
        return 0;
    }
    p.read_then = read;
    p.settling = true;
    p.rate = rate;
    p.added = 0;
    return more;
}
