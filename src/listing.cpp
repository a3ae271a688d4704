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

// Where wide is kept in the list's wide names; -1 for none.
static ptrdiff_t keep_wide(design_list &list, const wchar_t *wide) {
    if (!wide)
        return -1;
    size_t w = 0;
    while (wide[w++] != 0) {
    }
    grow((void **)&list.wide_names, &list.wide_room, list.wide_used + w, sizeof *list.wide_names);
    ptrdiff_t at = (ptrdiff_t)list.wide_used;
    memcpy(list.wide_names + list.wide_used, wide, w * sizeof *list.wide_names);
    list.wide_used += w;
    return at;
}

static listed keep(design_list &list, const char *bytes, const wchar_t *wide,
                   const wchar_t *held = nullptr) {
    size_t n = strlen(bytes) + 1;
    grow((void **)&list.names, &list.names_room, list.names_used + n, 1);
    listed l = {list.names_used, -1, -1, false};
    memcpy(list.names + list.names_used, bytes, n);
    list.names_used += n;
    l.wide = keep_wide(list, wide);
    // Mostly the name opened is the name held: it is kept once.
    size_t k = 0;
    while (held && wide && held[k] != 0 && held[k] == wide[k])
        k++;
    l.held = held && wide && held[k] == wide[k] ? l.wide : keep_wide(list, held);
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
        listed l = keep(w.list, e.bytes, e.opens, e.wide);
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

// Two names in the catalogue's order, both alike in their first depth
// bytes: byte order; on Windows, two names with the same ANSI form in the
// order of their UTF-16 code units.
static int order(const design_list &list, const listed &a, const listed &b, size_t depth) {
    int c = strcmp(list.names + a.bytes + depth, list.names + b.bytes + depth);
    if (c != 0 || a.wide < 0 || b.wide < 0)
        return c;
    const wchar_t *p = list.wide_names + a.wide, *q = list.wide_names + b.wide;
    while (*p != 0 && *p == *q) {
        p++;
        q++;
    }
    return *p < *q ? -1 : *p > *q;
}

static void insertion_sort(const design_list &list, listed *a, size_t n, size_t depth) {
    for (size_t i = 1; i < n; i++) {
        listed l = a[i];
        size_t j = i;
        for (; j > 0 && order(list, l, a[j - 1], depth) < 0; j--)
            a[j] = a[j - 1];
        a[j] = l;
    }
}

// Names that are alike to their end, which only Windows has (one ANSI
// form for several names): by their UTF-16 form, runs of 16 sorted by
// insertion and merged in pairs, as there may be many.
static void sort_alike(const design_list &list, listed *a, listed *spare, size_t n) {
    for (size_t first = 0; first < n; first += 16)
        insertion_sort(list, a + first, n - first < 16 ? n - first : 16, 0);
    for (size_t run = 16; run < n; run *= 2) {
        for (size_t first = 0; first + run < n; first += 2 * run) {
            size_t half = first + run, end = half + run < n ? half + run : n;
            size_t i = first, j = half, k = 0;
            while (i < half && j < end)
                spare[k++] = order(list, a[j], a[i], 0) < 0 ? a[j++] : a[i++];
            while (i < half)
                spare[k++] = a[i++];
            while (j < end)
                spare[k++] = a[j++];
            memcpy(a + first, spare, k * sizeof *a);
        }
    }
}

// A most-significant-byte radix sort: names share long prefixes (a
// customer's folder, a date), which comparisons would go over again and
// again. A range of names alike in their first depth bytes is dealt into
// 256 by the next byte; small ranges are sorted by insertion. The ranges
// to do are kept in a list of their own, not on the stack, however deep
// the names are alike.
static void sort_designs(design_list &list) {
    struct range {
        size_t first, n, depth;
    };
    listed *a = list.designs;
    listed *spare = (listed *)allocate(list.count * sizeof *spare);
    range *todo = nullptr;
    size_t todo_count = 0, todo_room = 0;
    grow((void **)&todo, &todo_room, 1, sizeof *todo);
    todo[todo_count++] = {0, list.count, 0};
    while (todo_count > 0) {
        range r = todo[--todo_count];
        if (r.n < 32) {
            insertion_sort(list, a + r.first, r.n, r.depth);
            continue;
        }
        size_t count[256] = {0};
        for (size_t i = r.first; i < r.first + r.n; i++)
            count[(unsigned char)list.names[a[i].bytes + r.depth]]++;
        size_t at[256];
        size_t sum = 0;
        for (int b = 0; b < 256; b++) {
            at[b] = sum;
            sum += count[b];
        }
        for (size_t i = r.first; i < r.first + r.n; i++)
            spare[at[(unsigned char)list.names[a[i].bytes + r.depth]]++] = a[i];
        memcpy(a + r.first, spare, r.n * sizeof *a);
        size_t start = r.first;
        for (int b = 0; b < 256; start += count[b], b++) {
            if (count[b] < 2)
                continue;
            if (b == 0) {
                sort_alike(list, a + start, spare, count[b]);
                continue;
            }
            grow((void **)&todo, &todo_room, todo_count + 1, sizeof *todo);
            todo[todo_count++] = {start, count[b], r.depth + 1};
        }
    }
    free(todo);
    free(spare);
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
            say("cannot read the folder ", name, os_error_text(os_error()));
            result = w.current == 0 && listed == os_listed_not ? listing_unread : listing_part;
        }
        if (result == listing_unread)
            break;
    }
    free(w.folders);
    if (list.count > 0)
        sort_designs(list);
    return result;
}

void free_designs(design_list &list) {
    free(list.names);
    free(list.wide_names);
    free(list.designs);
    list = {};
}
