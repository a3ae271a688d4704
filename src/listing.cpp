// SPDX-License-Identifier: MIT
#include "listing.h"

#include "output.h"
#include "platform.h"

#include <stdlib.h>
#include <string.h>

// Room for need units in a block that may move.
static void grow(void **block, size_t *room, size_t need, size_t unit) {
    if (need <= *room)
        return;
    size_t bigger = *room ? *room : 1024;
    while (bigger < need)
        bigger *= 2;
    *block = reallocate(*block, bigger * unit);
    *room = bigger;
}

// A folder to list: its path in the names, its own name in the wide names
// (Windows), the folder it was found in (-1 for the top one) and what it is.
struct folder {
    size_t bytes;
    ptrdiff_t wide;
    int leaf;
    int wide_leaf;
    ptrdiff_t parent;
    os_identity identity;
};

struct walk {
    design_list &list;
    bool recursive;
    folder *folders;
    size_t folder_count, folder_room;
    size_t current; // the folder being listed
};

static listed keep(design_list &list, const char *bytes, const wchar_t *wide) {
    size_t n = strlen(bytes) + 1;
    grow((void **)&list.names, &list.names_room, list.names_used + n, 1);
    listed l = {list.names_used, -1, false};
    memcpy(list.names + list.names_used, bytes, n);
    list.names_used += n;
    if (wide) {
        size_t w = 0;
        while (wide[w++] != 0) {
        }
        grow((void **)&list.wide_names, &list.wide_room, list.wide_used + w,
             sizeof *list.wide_names);
        l.wide = (ptrdiff_t)list.wide_used;
        memcpy(list.wide_names + list.wide_used, wide, w * sizeof *list.wide_names);
        list.wide_used += w;
    }
    return l;
}

// ".dst" in any case of ASCII letters, tested on the name as the folder
// holds it: on Windows its UTF-16 form, whose best-fit ANSI form may end in
// ".dst" where the name does not.
template <typename unit> static bool design_named(const unit *leaf) {
    size_t n = 0;
    while (leaf[n] != 0)
        n++;
    return n >= 4 && leaf[n - 4] == '.' && (leaf[n - 3] | 0x20) == 'd' &&
           (leaf[n - 2] | 0x20) == 's' && (leaf[n - 1] | 0x20) == 't';
}

static void take(void *context, const os_entry &e) {
    walk &w = *(walk *)context;
    if (e.bytes[e.leaf] == '.' || e.hidden)
        return;
    if (e.folder && w.recursive) {
        grow((void **)&w.folders, &w.folder_room, w.folder_count + 1, sizeof *w.folders);
        listed l = keep(w.list, e.bytes, e.wide);
        w.folders[w.folder_count++] = {l.bytes, l.wide, e.leaf, e.wide_leaf, (ptrdiff_t)w.current,
                                       {0, 0}};
    } else if ((e.file || e.untold) &&
               (e.wide ? design_named(e.wide + e.wide_leaf) : design_named(e.bytes + e.leaf))) {
        grow((void **)&w.list.designs, &w.list.room, w.list.count + 1, sizeof *w.list.designs);
        listed l = keep(w.list, e.bytes, e.opens);
        l.untold = e.untold;
        w.list.designs[w.list.count++] = l;
    }
}

// A folder that is one of those it was found in would be listed without
// end.
static bool enter(void *context, const os_identity &id) {
    walk &w = *(walk *)context;
    for (ptrdiff_t a = w.folders[w.current].parent; a >= 0; a = w.folders[a].parent)
        if (w.folders[a].identity.volume == id.volume && w.folders[a].identity.file == id.file)
            return false;
    w.folders[w.current].identity = id;
    return true;
}

static design_list *sorted;

static int order(const void *x, const void *y) {
    const listed &a = *(const listed *)x, &b = *(const listed *)y;
    int c = strcmp(sorted->names + a.bytes, sorted->names + b.bytes);
    if (c != 0 || a.wide < 0 || b.wide < 0)
        return c;
    const wchar_t *p = sorted->wide_names + a.wide, *q = sorted->wide_names + b.wide;
    while (*p != 0 && *p == *q) {
        p++;
        q++;
    }
    return *p < *q ? -1 : *p > *q;
}

listing list_designs(const char *top, bool recursive, design_list &list) {
    walk w = {list, recursive, nullptr, 0, 0, 0};
    grow((void **)&w.folders, &w.folder_room, 1, sizeof *w.folders);
    w.folders[w.folder_count++] = {0, -1, 0, 0, -1, {0, 0}};
    listing result = listing_whole;
    // Each folder listed may add more to the end of the list.
    for (; w.current < w.folder_count; w.current++) {
        const folder f = w.folders[w.current];
        const os_entry sub = {list.names + f.bytes,
                              f.wide < 0 ? nullptr : list.wide_names + f.wide,
                              nullptr,
                              f.leaf,
                              f.wide_leaf,
                              false,
                              true,
                              false,
                              false};
        os_listed listed = os_list(w.current == 0 ? nullptr : &sub, recursive, &w, enter, take);

        // The names may have moved while the folder was listed.
        const char *name = w.current == 0 ? top : list.names + f.bytes;
        if (listed == os_listed_no_memory)
            out_of_memory();
        if (listed == os_listed_looped) {
            say("a folder inside itself, not entered: ", name);
        } else if (listed != os_listed_whole) {
            say("cannot read the folder ", name);
            result = w.current == 0 && listed == os_listed_not ? listing_unread : listing_part;
        }
        if (result == listing_unread)
            break;
    }
    free(w.folders);
    if (list.count > 0) {
        sorted = &list;
        qsort(list.designs, list.count, sizeof *list.designs, order);
    }
    return result;
}

void free_designs(design_list &list) {
    free(list.names);
    free(list.wide_names);
    free(list.designs);
    list = {};
}
