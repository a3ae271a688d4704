// SPDX-License-Identifier: MIT
// The hoops a shop has, as it names them (100x100,130x180), and the first
// of them that a design fits.
#pragma once

struct hoop {
    long long width, height; // whole millimetres
};

enum { most_hoops = 64 };

struct hoop_list {
    hoop hoops[most_hoops];
    int count;
};

// Parses "WxH[,WxH...]": whole millimetres from 1 to 99999, "x" or "X"
// between them; false when text is not such a list, or names more than
// most_hoops.
bool parse_hoops(const char *text, hoop_list &list);

// The first hoop that a design fits, width by height tenths of a
// millimetre, as it is or turned a quarter; within means up to its edge.
// hoop -1: none.
struct hoop_fit {
    int hoop;
    bool turned;
};
hoop_fit fit_hoop(const hoop_list &list, long long width, long long height);

// Appends "WxH", "WxH turned" or "none"; returns the new end.
char *append_hoop(char *to, const hoop_list &list, hoop_fit fit);
