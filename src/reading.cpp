// SPDX-License-Identifier: MIT
#include "reading.h"

#include "output.h"
#include "report_line.h"

#include <stdlib.h>
#include <string.h>

// The designs are read a chunk at a time, by as many threads as there are
// cores: reading is a few system calls per design, and the kernel serves
// threads in parallel. A chunk is written out as soon as it and all before
// it are in, so the lines come in order; readers stay at most a window of
// chunks ahead of the writing, so memory does not grow with how far the
// output lags.
enum { chunk_size = 256, window_per_reader = 2 };

// More threads only wait for the kernel's locks.
enum { max_threads = 8 };

struct chunk {
    design_read *designs;
    int done;
};

struct reading {
    const design_list &list;
    const form &f;
    chunk *chunks;
    size_t chunk_count;
    size_t next;    // the first chunk nobody has taken
    size_t written; // chunks written out
    size_t window;
    os_semaphore chunk_read, window_moved, finished;
    int threads;
    // Descriptors ran short once: from then on designs are opened one at
    // a time, when no other reader holds one, as vorlin run per file opens
    // them.
    int scarce;
    int holding; // readers holding a design's descriptors, or about to
    os_semaphore one_at_a_time;
};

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

static void read_one(reading &r, const char *listed_path, const wchar_t *opens, design_read &d,
                     reader_space &space) {
    char path[256];
    take_argument(listed_path, path);
    const os_name name = {path, opens};
    bool short_of = false;
    if (!__atomic_load_n(&r.scarce, __ATOMIC_ACQUIRE)) {
        __atomic_add_fetch(&r.holding, 1, __ATOMIC_ACQ_REL);
        os_file f = os_open_listed(name, &short_of);
        if (f != -1) {
            r.f.read(f, d, space);
            os_close(f);
        }
        __atomic_sub_fetch(&r.holding, 1, __ATOMIC_ACQ_REL);
        if (!short_of)
            return;
        __atomic_store_n(&r.scarce, 1, __ATOMIC_RELEASE);
    }
    os_pend(r.one_at_a_time);
    while (__atomic_load_n(&r.holding, __ATOMIC_ACQUIRE) > 0)
        os_nap();
    os_file f = os_open_listed(name, &short_of);
    if (f != -1) {
        r.f.read(f, d, space);
        os_close(f);
    }
    os_post(r.one_at_a_time);
}

static void read_chunk(reading &r, size_t c, reader_space &space) {
    size_t first = c * chunk_size, n = r.list.count - first;
    if (n > chunk_size)
        n = chunk_size;
    design_read *designs = (design_read *)allocate(n * sizeof *designs);
    memset(designs, 0, n * sizeof *designs);
    for (size_t j = 0; j < n; j++)
        read_one(r, name_of(r.list, first + j), opens_of(r.list, first + j), designs[j], space);
    r.chunks[c].designs = designs;
    __atomic_store_n(&r.chunks[c].done, 1, __ATOMIC_RELEASE);
    os_post(r.chunk_read);
}

static reader_space new_space() {
    return {(unsigned char *)allocate(block_size), nullptr};
}

static void free_space(const form &f, reader_space &space) {
    if (f.done)
        f.done(space);
    free(space.block);
}

static void reader(void *context) {
    reading &r = *(reading *)context;
    reader_space space = new_space();
    for (;;) {
        size_t c;
        size_t limit = __atomic_load_n(&r.written, __ATOMIC_ACQUIRE) + r.window;
        if (take_chunk(r, limit, &c))
            read_chunk(r, c, space);
        else if (__atomic_load_n(&r.next, __ATOMIC_RELAXED) >= r.chunk_count)
            break;
        else
            os_pend(r.window_moved);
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

void read_designs(const design_list &list, const form &f) {
    reading r = {list, f, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    r.chunk_count = (list.count + chunk_size - 1) / chunk_size;
    r.chunks = (chunk *)allocate((r.chunk_count + 1) * sizeof *r.chunks);
    memset(r.chunks, 0, (r.chunk_count + 1) * sizeof *r.chunks);
    r.chunk_read = os_semaphore_new();
    r.window_moved = os_semaphore_new();
    r.finished = os_semaphore_new();
    r.one_at_a_time = os_semaphore_new();
    if (!r.chunk_read || !r.window_moved || !r.finished || !r.one_at_a_time)
        out_of_memory();
    os_post(r.one_at_a_time);
    int cores = os_cores();
    int wanted = cores < max_threads ? cores : max_threads;
    while (r.threads < wanted && (size_t)r.threads < r.chunk_count && os_start(reader, &r))
        r.threads++;
    r.window = (size_t)(r.threads + 1) * window_per_reader;
    reader_space space = new_space();
    for (size_t c = 0; c < r.chunk_count; c++) {
        // Reads alongside the threads until the chunk is in, never past
        // the window.
        while (!__atomic_load_n(&r.chunks[c].done, __ATOMIC_ACQUIRE)) {
            size_t mine;
            if (take_chunk(r, c + r.window, &mine))
                read_chunk(r, mine, space);
            else
                os_pend(r.chunk_read);
        }
        design_read *designs = r.chunks[c].designs;
        for (size_t j = 0, i = c * chunk_size; j < chunk_size && i < list.count; j++, i++) {
            f.write(name_of(list, i), designs[j]);
            free(designs[j].text);
        }
        free(designs);
        r.chunks[c].designs = nullptr;
        __atomic_store_n(&r.written, c + 1, __ATOMIC_RELEASE);
        for (int t = 0; t < r.threads; t++)
            os_post(r.window_moved);
    }
    free_space(f, space);
    // Every chunk is taken: the readers are on their way out, and r is
    // theirs until they are.
    for (int t = 0; t < r.threads; t++)
        os_pend(r.finished);
    const os_semaphore made[] = {r.chunk_read, r.window_moved, r.finished, r.one_at_a_time};
    for (os_semaphore s : made)
        os_semaphore_free(s);
    free(r.chunks);
}
