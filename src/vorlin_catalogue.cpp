// SPDX-License-Identifier: MIT
// vorlin-catalogue [-r] [FOLDER]: for each design in FOLDER (default: the
// current folder), the line that vorlin prints for it when run there, in
// byte order of the names, all in one process. A design is a regular file
// whose name ends in ".dst" in any case and does not start with "."; with
// -r, those of the subfolders too (but hidden ones), named from FOLDER.
// A design that gives no line is named on standard error.
// Exit codes: 0 catalogue written; 1 usage, or out of memory; 2 a folder
// could not be read (the rest is still catalogued); 3 standard output could
// not be written.
#include "fpu.h"
#include "header_fields.h"
#include "platform.h"
#include "report_line.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

// A name listed: offsets into the arenas, a wide one's -1 when there is
// none. A design keeps the name it opens, a folder its own.
struct listed {
    size_t bytes;
    ptrdiff_t wide;
    int leaf;
};

static char *names;
static size_t names_used, names_room;
static wchar_t *wide_names;
static size_t wide_used, wide_room;
static listed *designs, *folders;
static size_t design_count, design_room, folder_count, folder_room;

// More threads only wait for the kernel's locks.
enum { max_threads = 8 };

static bool recursive;
static bool unread; // a folder could not be read: the catalogue is not whole

static char out[65536];
static size_t out_used;

// One line on standard error, in one write where it fits: a name from the
// command line can be of any length.
static void tell(const char *first, const char *second, const char *third = "") {
    const char *pieces[] = {first, second, third, "\n"};
    char message[8192];
    size_t n = 0;
    for (const char *piece : pieces)
        n += strlen(piece);
    if (n <= sizeof message) {
        n = 0;
        for (const char *piece : pieces)
            for (const char *p = piece; *p != '\0'; p++)
                message[n++] = *p;
        os_write_error(message, (int)n);
    } else {
        for (const char *piece : pieces)
            os_write_error(piece, (int)strlen(piece));
    }
}

static void say(const char *what, const char *name = "") {
    tell("vorlin-catalogue: ", what, name);
}

static void grow(void **block, size_t *room, size_t need, size_t unit) {
    if (need <= *room)
        return;
    size_t room_now = *room ? *room : 1024;
    while (room_now < need)
        room_now *= 2;
    void *bigger = realloc(*block, room_now * unit);
    if (!bigger) {
        say("out of memory");
        exit(1);
    }
    *block = bigger;
    *room = room_now;
}

static listed keep(const char *bytes, const wchar_t *wide, int leaf) {
    size_t n = strlen(bytes) + 1;
    grow((void **)&names, &names_room, names_used + n, 1);
    listed l = {names_used, -1, leaf};
    memcpy(names + names_used, bytes, n);
    names_used += n;
    if (wide) {
        size_t w = 0;
        while (wide[w++] != 0) {
        }
        grow((void **)&wide_names, &wide_room, wide_used + w, sizeof *wide_names);
        l.wide = (ptrdiff_t)wide_used;
        memcpy(wide_names + wide_used, wide, w * sizeof *wide_names);
        wide_used += w;
    }
    return l;
}

static void add(listed **list, size_t *count, size_t *room, const listed &l) {
    grow((void **)list, room, *count + 1, sizeof **list);
    (*list)[(*count)++] = l;
}

static bool design_named(const char *leaf) {
    size_t n = strlen(leaf);
    return n >= 4 && leaf[n - 4] == '.' && (leaf[n - 3] | 0x20) == 'd' &&
           (leaf[n - 2] | 0x20) == 's' && (leaf[n - 1] | 0x20) == 't';
}

static void take(const os_entry &e) {
    const char *leaf = e.bytes + e.leaf;
    if (leaf[0] == '.')
        return;
    if (e.folder && recursive)
        add(&folders, &folder_count, &folder_room, keep(e.bytes, e.wide, e.leaf));
    else if (e.file && design_named(leaf))
        add(&designs, &design_count, &design_room, keep(e.bytes, e.opens, e.leaf));
}

static const wchar_t *wide_of(const listed &l) {
    return l.wide < 0 ? nullptr : wide_names + l.wide;
}

// Byte order of the names; on Windows, two names with the same ANSI form
// in the order of their UTF-16 code units.
static int order(const void *x, const void *y) {
    const listed &a = *(const listed *)x, &b = *(const listed *)y;
    int c = strcmp(names + a.bytes, names + b.bytes);
    if (c != 0 || a.wide < 0 || b.wide < 0)
        return c;
    const wchar_t *p = wide_names + a.wide, *q = wide_names + b.wide;
    while (*p != 0 && *p == *q) {
        p++;
        q++;
    }
    return *p < *q ? -1 : *p > *q;
}

static void flush() {
    if (out_used > 0 && !os_write(out, (int)out_used)) {
        say("the catalogue could not be written");
        exit(3);
    }
    out_used = 0;
}

// The designs are read a chunk at a time, by as many threads as there are
// cores: reading is a few system calls per design, and the kernel serves
// threads in parallel. The decoders read HLAVICKA, so the lines are made
// on the main thread alone, in order.
enum { chunk_size = 256 };
struct chunk {
    unsigned char (*headers)[256];
    int got[chunk_size];
    int done;
};
static chunk *chunks;
static size_t chunk_count;
static size_t next_chunk;

// As vorlin does it: the same cut, open and one read.
static void read_chunk(size_t c) {
    chunk &ch = chunks[c];
    ch.headers = (unsigned char(*)[256])malloc(chunk_size * sizeof *ch.headers);
    if (!ch.headers) {
        say("out of memory");
        exit(1);
    }
    for (size_t j = 0, i = c * chunk_size; j < chunk_size && i < design_count; j++, i++) {
        char path[256];
        take_argument(names + designs[i].bytes, path);
        os_file f = os_open_listed({path, wide_of(designs[i])});
        ch.got[j] = 0;
        if (f != -1) {
            ch.got[j] = os_read(f, ch.headers[j], 256);
            os_close(f);
        }
    }
    __atomic_store_n(&ch.done, 1, __ATOMIC_RELEASE);
    os_done();
}

// Whether a chunk was left to read.
static bool read_next_chunk() {
    size_t c = __atomic_fetch_add(&next_chunk, 1, __ATOMIC_RELAXED);
    if (c >= chunk_count)
        return false;
    read_chunk(c);
    return true;
}

static void reader() {
    while (read_next_chunk()) {
    }
}

static void catalogue(const listed &design, const unsigned char *header, int got) {
    const char *bytes = names + design.bytes;
    if (got != 256) {
        tell("not catalogued: ", bytes);
        return;
    }
    memcpy(HLAVICKA, header, 256);
    static char path[256], name[256];
    display_name(path, take_argument(bytes, path), name);
    // The longest line: a name of 255 bytes and three numbers of 20.
    if (out_used > sizeof out - 340)
        flush();
    char *to = out + out_used;
    to = append(append(to, name), ";");
    double plus = DEKODUJ("+X"), minus = DEKODUJ("-X");
    to = append(append_int(to, round_half_even(plus, minus)), " x ");
    plus = DEKODUJ("+Y");
    minus = DEKODUJ("-Y");
    to = append(append_int(to, round_half_even(plus, minus)), "mm;");
    to = append(append_int(to, (long long)DEKODUJ2("ST")), ";\r\n");
    out_used = (size_t)(to - out);
}

// Reads alongside the threads until the chunk is in.
static void wait_for(const chunk &ch) {
    while (!__atomic_load_n(&ch.done, __ATOMIC_ACQUIRE))
        if (!read_next_chunk())
            os_wait();
}

int main(int argc, char *argv[]) {
    os_ignore_write_signals();
    int k = 1;
    for (; k < argc && argv[k][0] == '-' && argv[k][1] != '\0'; k++) {
        if (strcmp(argv[k], "--") == 0) {
            k++;
            break;
        }
        if (strcmp(argv[k], "-r") != 0) {
            say("usage: vorlin-catalogue [-r] [FOLDER]");
            return 1;
        }
        recursive = true;
    }
    if (argc - k > 1) {
        say("usage: vorlin-catalogue [-r] [FOLDER]");
        return 1;
    }
    const char *folder = k < argc ? argv[k] : ".";
    if ((k < argc && !os_enter_folder(k, folder)) || !os_list(nullptr, take)) {
        say("cannot read the folder ", folder);
        return 2;
    }
    // Each folder listed may add more to the end of the list.
    for (size_t i = 0; i < folder_count; i++) {
        const os_entry sub = {
            names + folders[i].bytes, wide_of(folders[i]), nullptr, folders[i].leaf, false, true};
        if (!os_list(&sub, take)) {
            say("cannot read the folder ", sub.bytes);
            unread = true;
        }
    }
    if (design_count > 0)
        qsort(designs, design_count, sizeof *designs, order);

    chunk_count = (design_count + chunk_size - 1) / chunk_size;
    chunks = (chunk *)calloc(chunk_count + 1, sizeof *chunks);
    if (!chunks) {
        say("out of memory");
        return 1;
    }
    int cores = os_cores();
    int threads = cores < max_threads ? cores : max_threads;
    for (int t = 1; t < threads && (size_t)t < chunk_count && os_start(reader); t++) {
    }

    fpu_use_double_precision();
    for (size_t c = 0; c < chunk_count; c++) {
        wait_for(chunks[c]);
        for (size_t j = 0, i = c * chunk_size; j < chunk_size && i < design_count; j++, i++)
            catalogue(designs[i], chunks[c].headers[j], chunks[c].got[j]);
        free(chunks[c].headers);
    }
    flush();
    return unread ? 2 : 0;
}
