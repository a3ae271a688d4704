// SPDX-License-Identifier: MIT
#include "hoops.h"

#include "report_line.h"

// Whole millimetres, at most five digits: far beyond any hoop, and far
// from overflowing when taken in tenths.
static bool parse_size(const char *&at, long long &mm) {
    mm = 0;
    int digits = 0;
    for (; *at >= '0' && *at <= '9'; at++, digits++) {
        // Leading zeros count as digits too: 00100 passes, 000100 fails.
        if (digits == 5)
            return false;
        mm = mm * 10 + (*at - '0');
    }
    return digits > 0 && mm > 0;
}

bool parse_hoops(const char *text, hoop_list &list) {
    list.count = 0;
    const char *at = text;
    for (;;) {
        hoop h;
        // The count is tested first, so a 65th size is refused before it could be stored past the
        // array.
        if (list.count == most_hoops || !parse_size(at, h.width) || (*at != 'x' && *at != 'X'))
            return false;
        at++;
        if (!parse_size(at, h.height))
            return false;
        list.hoops[list.count++] = h;
        if (*at == '\0')
            return true;
        // After a trailing comma the next pass finds no digits and fails.
        if (*at++ != ',')
            return false;
    }
}

hoop_fit fit_hoop(const hoop_list &list, long long width, long long height) {
    for (int k = 0; k < list.count; k++) {
        // Taken in tenths like the design: 130x180 becomes 1300 by 1800, so a design of 1750 by
        // 1200 fails upright but fits turned. The list's order decides, not the smallest hoop.
        long long w = list.hoops[k].width * 10, h = list.hoops[k].height * 10;
        if (width <= w && height <= h)
            return {k, false};
        if (width <= h && height <= w)
            return {k, true};
    }
    return {-1, false};
}

char *append_hoop(char *to, const hoop_list &list, hoop_fit fit) {
    // Tested before indexing, as -1 names no entry.
    if (fit.hoop < 0)
        return append(to, "none");
    const hoop &h = list.hoops[fit.hoop];
    to = append_int(append(append_int(to, h.width), "x"), h.height);
    return fit.turned ? append(to, " turned") : to;
}
