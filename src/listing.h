// SPDX-License-Identifier: MIT
// The designs of a folder, and with -r of its subfolders: found, named as
// vorlin is handed them, and put in the order of the catalogue.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A name listed, as offsets into the list's arenas, which move as they
// grow; wide is -1 where there is none.
struct listed {
    size_t bytes;
    ptrdiff_t wide;
    ptrdiff_t held; // the path as the folder holds it (Windows)
    bool untold;    // its folder did not tell that it is a file: if it is not, it is no design
};

struct design_list {
    char *names;
    size_t names_used, names_room;
    wchar_t *wide_names;
    size_t wide_used, wide_room;
    listed *designs;
    size_t count, room;
};

// The path of a design from the folder, as vorlin is handed it.
inline const char *name_of(const design_list &list, size_t i) {
    return list.names + list.designs[i].bytes;
}

inline bool untold(const design_list &list, size_t i) {
    return list.designs[i].untold;
}

// On Windows, the name that vorlin, handed that path, would open; null
// when it would open none, and on POSIX.

inline const wchar_t *opens_of(const design_list &list, size_t i) {
    ptrdiff_t w = list.designs[i].wide;
    return w < 0 ? nullptr : list.wide_names + w;
}

// On Windows, the design's path as the folder holds it, in UTF-16; null on
// POSIX.
inline const wchar_t *held_of(const design_list &list, size_t i) {
    ptrdiff_t w = list.designs[i].held;
    return w < 0 ? nullptr : list.wide_names + w;
}

enum listing { listing_whole, listing_part, listing_unread };

// Lists the current folder's designs into list (all zero), with recursive
// its subfolders' too, and sorts them: byte order of the names; on
// Windows, two names with the same ANSI form in the order of their UTF-16
// code units. A subfolder that cannot be read, or not to its end, is named
// on standard error, the folder itself as top; so is one inside itself,
// which is not entered. listing_unread: the folder itself could not be
// read at all.
listing list_designs(const char *top, bool recursive, design_list &list);

void free_designs(design_list &list);
