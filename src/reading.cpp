// SPDX-License-Identifier: MIT
#include "reading.h"

#include "catalogue_line.h"
#include "output.h"
#include "pace.h"
#include "report_line.h"

#include <stdlib.h>
#include <string.h>

// The designs are read a chunk at a time by several threads: reading is a
// few system calls per design, and the kernel serves threads in parallel.
// A chunk is written out as soon as it and all before it are in, so the
// lines come in order; readers stay at most a window of chunks ahead of
// the writing, so memory does not grow with how far the output lags.
//
// As many readers as cores, up to eight, keep a local disk busy; more
// only wait for the kernel's locks. Where reads wait instead (a share over
// a network, a cold disk), readers whose chunks spend half their time
// waiting double the readers, up to max_readers, for as long as that
// reads more designs a second (pace.h): a share needs many requests in
// flight, while storage that serves only so many at once gains nothing
// from more, and a reader waiting for a core waits all the same.
// Chunks are small enough for a folder of a few thousand to keep them all
// busy, and large enough that handing them over costs little.
enum {
    cores_used = 8,
    max_readers = 64,
    min_chunk = 16,
    max_chunk = 256,
    window_per_reader = 2,
    // Reads that took this many times their thread's own time, and at
    // least waited_long nanoseconds, waited enough for more readers to be
    // worth a try: the pace tells whether they pay.
    waiting = 2,
    waited_long = 1000000,
};

struct chunk {
    design_read *designs;
    char *text; // what the form made of them
    size_t text_room;
    int done;
};

// Memory that a written chunk gives back, for the chunks still to be read.
// Given back to the system instead, much of it would be unmapped, and each
// unmapping interrupts every reader's core to flush what it caches of the
// address space: several percent of reading a warm folder's stitches.
struct spare {
    void *bytes;
    size_t room;
};

struct spares {
    spare *kept; // room for as many as there are chunks
    size_t count;
};

struct reading {
    const design_list &list;
    const form &f;
    size_t chunk_size;
    chunk *chunks = nullptr;
    size_t chunk_count = 0;
    size_t next = 0;    // the first chunk nobody has taken
    size_t written = 0; // chunks written out
    int readers = 0;    // threads started, or starting
    size_t read = 0;    // designs read so far
    int leaving = 0;    // readers asked to stop that have not yet
    int pacing = 0;     // held by the one reader that judges the pace
    pace growth = {};
    os_semaphore chunk_read = nullptr, window_moved = nullptr, finished = nullptr;
    // One reader starts at a time, and its starter waits until it has
    // its own descriptor table: the copy holds none of the starter's.
    os_semaphore starting = nullptr, began = nullptr;
    // Descriptors ran short once: from then on designs are opened one at
    // a time, when no other reader holds one, as vorlin run per file opens
    // them.
    int scarce = 0;
    int holding = 0; // readers holding a design's descriptors, or about to
    os_semaphore one_at_a_time = nullptr;
    // Every chunk's designs take room for chunk_size of them, so that
    // any chunk's spare fits any other.
    spares designs = {}, texts = {};
    os_semaphore spares_held = nullptr;
};

static spare take_spare(reading &r, spares &from) {
    spare s = {nullptr, 0};
    os_pend(r.spares_held);
    if (from.count > 0)
        s = from.kept[--from.count];
    os_post(r.spares_held);
    return s;
}

static void give_spare(reading &r, spares &to, void *bytes, size_t room) {
    if (!bytes)
        return;
    os_pend(r.spares_held);
    to.kept[to.count++] = {bytes, room};
    os_post(r.spares_held);
}

static void free_spares(spares &all) {
    for (size_t k = 0; k < all.count; k++)
        free(all.kept[k].bytes);
    free(all.kept);
}

static size_t window(reading &r) {
    return (size_t)(__atomic_load_n(&r.readers, __ATOMIC_RELAXED) + 1) * window_per_reader;
}

// Takes the next chunk when it lies before limit; false when there is
// none to take now.
static bool take_chunk(reading &r, size_t limit, size_t *c) {
    size_t next = __atomic_load_n(&r.next, __ATOMIC_RELAXED);
    while (next < r.chunk_count && next < limit)
        if (__atomic_compare_exchange_n(&r.next, &next, next + 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
            *c = next;
            return true;
        }
    return false;
}

// An entry that its folder did not tell to be a file is no design when
// it is none: what its name opens, or, where that name is cut to 255
// bytes and so names another, what the entry itself leads to.
static void read_file(reading &r, os_name name, const char *listed, bool untold, design_read &d,
                      reader_space &space, os_refusal *why) {
    os_file f = os_open_listed(name, why);
    if (f != -1) {
        r.f.read(f, d, space);
        os_close(f);
    } else {
        d.absent = untold && *why == os_refused_not_file &&
                   (strcmp(name.bytes, listed) == 0 || os_no_design(listed));
    }
}

static void read_one(reading &r, size_t i, design_read &d, reader_space &space) {
    char path[256];
    take_argument(name_of(r.list, i), path);
    const os_name name = {path, opens_of(r.list, i)};
    os_refusal why = os_refused_unopened;
    if (!__atomic_load_n(&r.scarce, __ATOMIC_ACQUIRE)) {
        __atomic_add_fetch(&r.holding, 1, __ATOMIC_ACQ_REL);
        read_file(r, name, name_of(r.list, i), untold(r.list, i), d, space, &why);
        __atomic_sub_fetch(&r.holding, 1, __ATOMIC_ACQ_REL);
        if (d.got > 0 || why != os_refused_short)
            return;
        __atomic_store_n(&r.scarce, 1, __ATOMIC_RELEASE);
    }
    os_pend(r.one_at_a_time);
    while (__atomic_load_n(&r.holding, __ATOMIC_ACQUIRE) > 0)
        os_nap();
    read_file(r, name, name_of(r.list, i), untold(r.list, i), d, space, &why);
    os_post(r.one_at_a_time);
}

static bool start_reader(reading &r);

// Between two designs, holding none: readers started now copy no
// descriptor of a design.
static void judge_pace(reading &r) {
    if (__atomic_exchange_n(&r.pacing, 1, __ATOMIC_ACQUIRE))
        return;
    // The writing's own thread reads too.
    int step = pace_readers(r.growth, os_now(), __atomic_load_n(&r.read, __ATOMIC_RELAXED),
                            __atomic_load_n(&r.readers, __ATOMIC_RELAXED) + 1, max_readers + 1);
    if (step < 0)
        __atomic_add_fetch(&r.leaving, -step, __ATOMIC_RELAXED);
    int started = 0;
    while (started < step && start_reader(r))
        started++;
    if (step > 0)
        r.growth.added = started;
    __atomic_store_n(&r.pacing, 0, __ATOMIC_RELEASE);
}

// A reader knows a few designs into a chunk whether its reads wait; from
// then on it judges the pace after each design.
static void read_chunk(reading &r, size_t c, reader_space &space) {
    size_t first = c * r.chunk_size, n = r.list.count - first;
    if (n > r.chunk_size)
        n = r.chunk_size;
    auto designs = (design_read *)take_spare(r, r.designs).bytes;
    if (!designs)
        designs = (design_read *)allocate(r.chunk_size * sizeof *designs);
    memset(designs, 0, n * sizeof *designs);
    if (!space.text) {
        spare text = take_spare(r, r.texts);
        space.text = (char *)text.bytes;
        space.text_room = text.room;
    }
    long long wall = os_now(), own = os_thread_time();
    bool decided = false, waits = false;
    for (size_t j = 0; j < n; j++) {
        read_one(r, first + j, designs[j], space);
        __atomic_add_fetch(&r.read, 1, __ATOMIC_RELAXED);
        if (!decided) {
            long long waited = os_now() - wall;
            if (waited > waited_long) {
                decided = true;
                waits = waited > waiting * (os_thread_time() - own);
            }
        }
        if (waits)
            judge_pace(r);
    }
    r.chunks[c].designs = designs;
    r.chunks[c].text = space.text;
    r.chunks[c].text_room = space.text_room;
    space.text = nullptr;
    if (space.text_room)
        space.text_first = space.text_room;
    space.text_used = space.text_room = 0;
    __atomic_store_n(&r.chunks[c].done, 1, __ATOMIC_RELEASE);
    os_post(r.chunk_read);
}

enum { first_text_room = 1048576 };

static reader_space new_space() {
    return {(unsigned char *)allocate(block_size), nullptr, nullptr, 0, 0, first_text_room};
}

// A chunk's text starts as large as the last one's ended, and a reader's
// first as large as most chunks': growing it is a system call that
// interrupts every core the process runs on, as the kernel moves its pages.
// Room that is never written takes no memory.
void keep_text(reader_space &space, design_read &d, const char *bytes, size_t n) {
    if (space.text_used + n > space.text_room) {
        size_t room = space.text_room ? space.text_room : space.text_first;
        while (room < space.text_used + n)
            room *= 2;
        space.text = (char *)reallocate(space.text, room);
        space.text_room = room;
    }
    memcpy(space.text + space.text_used, bytes, n);
    d.text_at = space.text_used;
    d.text_size = n;
    space.text_used += n;
}

static void free_space(const form &f, reader_space &space) {
    if (f.done)
        f.done(space);
    free(space.block);
}

static void reader(void *context);

// One more reader, when there are chunks left for it; true when it runs.
static bool start_reader(reading &r) {
    int n = __atomic_load_n(&r.readers, __ATOMIC_RELAXED);
    do
        if (n >= max_readers ||
            (size_t)n >= r.chunk_count - __atomic_load_n(&r.next, __ATOMIC_RELAXED))
            return false;
    while (!__atomic_compare_exchange_n(&r.readers, &n, n + 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED));
    // Counted all the same, as one that has finished: the writing may
    // already be waiting for as many as were counted.
    os_pend(r.starting);
    bool started = os_start(reader, &r);
    if (started)
        os_pend(r.began);
    else
        os_post(r.finished);
    os_post(r.starting);
    return started;
}

// A reader that a step back asks to stop stops between chunks.
static bool leave(reading &r) {
    int n = __atomic_load_n(&r.leaving, __ATOMIC_RELAXED);
    while (n > 0)
        if (__atomic_compare_exchange_n(&r.leaving, &n, n - 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED))
            return true;
    return false;
}

static void reader(void *context) {
    reading &r = *(reading *)context;
    os_reader_begins();
    os_post(r.began);
    reader_space space = new_space();
    while (!leave(r)) {
        size_t c;
        size_t limit = __atomic_load_n(&r.written, __ATOMIC_ACQUIRE) + window(r);
        if (take_chunk(r, limit, &c)) {
            read_chunk(r, c, space);
        } else if (__atomic_load_n(&r.next, __ATOMIC_RELAXED) >= r.chunk_count) {
            break;
        } else {
            os_pend(r.window_moved);
        }
    }
    free_space(r.f, space);
    os_post(r.finished);
}

void read_header(os_file f, design_read &d, reader_space &) {
    d.got = os_read(f, d.header, 256);
}

void read_stitches(os_file f, design_read &d, unsigned char *block,
                   void (*each)(void *context, const stitch &s), void *context) {
    stitch_reader stitches = {};
    stitches.summary.trim_jumps = d.stitches.trim_jumps;
    for (int got; (got = os_read(f, block, block_size)) > 0;) {
        if (d.got < 256) {
            int n = got < 256 - d.got ? got : 256 - d.got;
            memcpy(d.header + d.got, block, (size_t)n);
            d.got += n;
        }
        stitches_take(stitches, block, (size_t)got, each, context);
    }
    d.stitches = stitches.summary;
}

static size_t chunk_size_for(size_t designs) {
    size_t size = designs / ((size_t)2 * max_readers);
    if (size < min_chunk)
        return min_chunk;
    return size < max_chunk ? size : (size_t)max_chunk;
}

void read_designs(const design_list &list, const form &f) {
    int cores = os_cores();
    int most = f.heavy ? max_readers : cores_used;
    int first_readers = cores < most ? cores : most;
    reading r = {list, f, chunk_size_for(list.count)};
    r.chunk_count = (list.count + r.chunk_size - 1) / r.chunk_size;
    r.chunks = (chunk *)allocate((r.chunk_count + 1) * sizeof *r.chunks);
    memset(r.chunks, 0, (r.chunk_count + 1) * sizeof *r.chunks);
    r.designs.kept = (spare *)allocate((r.chunk_count + 1) * sizeof(spare));
    r.texts.kept = (spare *)allocate((r.chunk_count + 1) * sizeof(spare));
    r.chunk_read = os_semaphore_new();
    r.window_moved = os_semaphore_new();
    r.finished = os_semaphore_new();
    r.starting = os_semaphore_new();
    r.began = os_semaphore_new();
    r.one_at_a_time = os_semaphore_new();
    r.spares_held = os_semaphore_new();
    if (!r.chunk_read || !r.window_moved || !r.finished || !r.starting || !r.began ||
        !r.one_at_a_time || !r.spares_held)
        out_of_memory();
    os_post(r.one_at_a_time);
    os_post(r.spares_held);
    os_post(r.starting);
    for (int t = 0; t < first_readers; t++)
        start_reader(r);
    reader_space space = new_space();
    for (size_t c = 0; c < r.chunk_count; c++) {
        // Reads alongside the readers until the chunk is in, never past
        // the window.
        while (!__atomic_load_n(&r.chunks[c].done, __ATOMIC_ACQUIRE)) {
            size_t mine;
            if (take_chunk(r, c + window(r), &mine)) {
                read_chunk(r, mine, space);
            } else {
                os_pend(r.chunk_read);
            }
        }
        design_read *designs = r.chunks[c].designs;
        for (size_t j = 0, i = c * r.chunk_size; j < r.chunk_size && i < list.count; j++, i++) {
            designs[j].text = r.chunks[c].text ? r.chunks[c].text + designs[j].text_at : nullptr;
            if (designs[j].absent)
                continue;
            if (designs[j].got != 256) {
                tell("not catalogued: ", name_of(list, i));
                continue;
            }
            char name[256];
            design_name(name_of(list, i), name);
            f.write(name, held_of(list, i), designs[j]);
        }
        give_spare(r, r.designs, designs, 0);
        give_spare(r, r.texts, r.chunks[c].text, r.chunks[c].text_room);
        r.chunks[c].designs = nullptr;
        __atomic_store_n(&r.written, c + 1, __ATOMIC_RELEASE);
        for (int t = __atomic_load_n(&r.readers, __ATOMIC_ACQUIRE); t > 0; t--)
            os_post(r.window_moved);
    }
    free_space(f, space);
    // Every chunk is taken: the readers are on their way out, and r is
    // theirs until they are.
    for (int t = __atomic_load_n(&r.readers, __ATOMIC_ACQUIRE); t > 0; t--)
        os_pend(r.finished);
    const os_semaphore made[] = {r.chunk_read, r.window_moved,  r.finished,   r.starting,
                                 r.began,      r.one_at_a_time, r.spares_held};
    for (os_semaphore s : made)
        os_semaphore_free(s);
    free_spares(r.designs);
    free_spares(r.texts);
    free(r.chunks);
}
