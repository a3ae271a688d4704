// SPDX-License-Identifier: MIT
#include "reading.h"

#include "catalogue_line.h"
#include "output.h"
#include "pace.h"
#include "report_line.h"

#include <stdlib.h>
#include <string.h>

// The designs are read one at a time by several threads: reading is a few
// system calls per design, and the kernel serves threads in parallel. Each
// reader takes the next design nobody has taken, so a design that is slow
// to open or to read holds up its own reader alone. The main thread writes
// them out in the list's order, each as soon as it and all before it are
// in, and writes out what it holds before it waits for one that is not.
//
// Readers stay within a fixed budget of the writing: so many designs, and
// for a form that keeps text, so many bytes of it. Memory is then the
// same however many readers the storage's pace starts, and does not grow
// with how far the output lags.
//
// Eight readers keep a local disk busy, and wait for slow opens as eight
// runs of vorlin at a time would, however few the cores; more only wait
// for the kernel's locks. Where reads wait instead (a share over
// a network, a cold disk), readers whose reads spend half their time
// waiting double the readers, up to max_readers, for as long as that
// reads more designs a second (pace.h): a share needs many requests in
// flight, while storage that serves only so many at once gains nothing
// from more, and a reader waiting for a core waits all the same.
enum {
    cores_used = 8,
    max_readers = 64,
    // The designs read ahead of the writing, and the bytes of text they
    // may keep: a few milliseconds of reading a warm local disk, and many
    // round trips of a share.
    ahead_most = 4096,
    text_budget = 8388608,
    // Reads that took this many times their thread's own time, and at
    // least waited_long nanoseconds, waited enough for more readers to be
    // worth a try: the pace tells whether they pay.
    waiting = 2,
    waited_long = 1000000,
};

// A design's place in the budget: the design ahead_most or so before it
// had it, and the writing is done with that one.
struct slot {
    design_read d;
    size_t in; // 1 + the design that is in it, once it is read
};

struct reading {
    const design_list &list;
    const form &f;
    size_t ahead = 0; // slots
    slot *slots = nullptr;
    char *texts = nullptr; // text_most bytes a slot
    size_t next = 0;       // the first design nobody has taken
    size_t written = 0;    // designs written out
    int readers = 0;       // threads started, or starting
    size_t read = 0;       // designs read so far
    int leaving = 0;       // readers asked to stop that have not yet
    int pacing = 0;        // held by the one reader that judges the pace
    pace growth = {};
    // Readers that found the budget spent wait for the writing to free it.
    int sleepers = 0;
    os_semaphore room = nullptr, finished = nullptr;
    // One reader starts at a time, and its starter waits until it has
    // its own descriptor table: the copy holds none of the starter's.
    os_semaphore starting = nullptr, began = nullptr;
    // Descriptors ran short once: from then on designs are opened one at
    // a time, when no other reader holds one, as vorlin run per file opens
    // them.
    int scarce = 0;
    int holding = 0; // readers holding a design's descriptors, or about to
    os_semaphore one_at_a_time = nullptr;
};

// Waits, unless the budget has room again meanwhile, for the writing to
// free some.
static void wait_for_room(reading &r) {
    __atomic_add_fetch(&r.sleepers, 1, __ATOMIC_SEQ_CST);
    size_t next = __atomic_load_n(&r.next, __ATOMIC_SEQ_CST);
    if (next < r.list.count && next >= __atomic_load_n(&r.written, __ATOMIC_SEQ_CST) + r.ahead)
        os_pend(r.room);
    __atomic_sub_fetch(&r.sleepers, 1, __ATOMIC_SEQ_CST);
}

static void wake_sleepers(reading &r) {
    for (int k = __atomic_load_n(&r.sleepers, __ATOMIC_SEQ_CST); k > 0; k--)
        os_post(r.room);
}

// Takes the next design, waiting for room in the budget; false when every
// design is taken. waited: it had to wait.
static bool take_design(reading &r, size_t *i, bool *waited) {
    size_t next = __atomic_load_n(&r.next, __ATOMIC_RELAXED);
    for (;;) {
        if (next >= r.list.count)
            return false;
        if (next >= __atomic_load_n(&r.written, __ATOMIC_ACQUIRE) + r.ahead) {
            wait_for_room(r);
            *waited = true;
            next = __atomic_load_n(&r.next, __ATOMIC_RELAXED);
        } else if (__atomic_compare_exchange_n(&r.next, &next, next + 1, true, __ATOMIC_RELAXED,
                                               __ATOMIC_RELAXED)) {
            *i = next;
            return true;
        }
    }
}

// An entry that its folder did not tell to be a file is no design when
// it is none: what its name opens, or, where that name is cut to 255
// bytes and so names another, what the entry itself leads to.
static void read_file(reading &r, os_name name, const char *listed, bool untold, design_read &d,
                      reader_space &space, os_refusal *why) {
    long long size = 0;
    os_file f = os_open_listed(name, why, &size);
    if (f != -1) {
        d.size = size;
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

// Reads design i into its slot, which the design ahead slots before it
// last held: all of it starts afresh.
static void read_into(reading &r, size_t i, reader_space &space) {
    slot &s = r.slots[i % r.ahead];
    memset(&s.d, 0, sizeof s.d);
    if (r.texts) {
        s.d.text = r.texts + i % r.ahead * r.f.text_most;
        s.d.text_room = r.f.text_most;
    }
    read_one(r, i, s.d, space);
    __atomic_add_fetch(&r.read, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&s.in, i + 1, __ATOMIC_RELEASE);
}

static bool start_reader(reading &r);

// Between two designs, holding none: readers started now copy no
// descriptor of a design.
static void judge_pace(reading &r) {
    if (__atomic_exchange_n(&r.pacing, 1, __ATOMIC_ACQUIRE))
        return;
    int step = pace_readers(r.growth, os_now(), __atomic_load_n(&r.read, __ATOMIC_RELAXED),
                            __atomic_load_n(&r.readers, __ATOMIC_RELAXED), max_readers);
    if (step < 0)
        __atomic_add_fetch(&r.leaving, -step, __ATOMIC_RELAXED);
    int started = 0;
    while (started < step && start_reader(r))
        started++;
    if (step > 0)
        r.growth.added = started;
    __atomic_store_n(&r.pacing, 0, __ATOMIC_RELEASE);
}

static reader_space new_space() {
    return {(unsigned char *)allocate(block_size), nullptr};
}

void keep_text(reader_space &, design_read &d, const char *bytes, size_t n) {
    // The form's text_most bounds what it keeps: more is a form's fault,
    // which no design can cause.
    if (n > d.text_room)
        out_of_memory();
    memcpy(d.text, bytes, n);
    d.text_size = n;
}

static void free_space(const form &f, reader_space &space) {
    if (f.done)
        f.done(space);
    free(space.block);
}

static void reader(void *context);

// One more reader, when there are designs left for it; true when it runs.
static bool start_reader(reading &r) {
    int n = __atomic_load_n(&r.readers, __ATOMIC_RELAXED);
    do
        if (n >= max_readers ||
            (size_t)n >= r.list.count - __atomic_load_n(&r.next, __ATOMIC_RELAXED))
            return false;
    while (!__atomic_compare_exchange_n(&r.readers, &n, n + 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED));
    // Counted all the same, as one that has finished: the writing waits
    // for as many as were counted.
    os_pend(r.starting);
    bool started = os_start(reader, &r);
    if (started)
        os_pend(r.began);
    else
        os_post(r.finished);
    os_post(r.starting);
    return started;
}

// A reader that a step back asks to stop stops between designs.
static bool leave(reading &r) {
    int n = __atomic_load_n(&r.leaving, __ATOMIC_RELAXED);
    while (n > 0)
        if (__atomic_compare_exchange_n(&r.leaving, &n, n - 1, true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED))
            return true;
    return false;
}

// A reader's own time is a system call, not the vDSO's: it is asked once
// its reads have taken waited_long since it last asked, whether they waited
// is judged over that time, and the pace after each design while they do.
// Time spent waiting for room in the budget is no reads' waiting.
static void reader(void *context) {
    reading &r = *(reading *)context;
    os_reader_begins();
    os_post(r.began);
    reader_space space = new_space();
    long long wall = os_now(), own = os_thread_time();
    bool waits = false;
    size_t i;
    for (bool waited = false; !leave(r) && take_design(r, &i, &waited); waited = false) {
        if (waited) {
            wall = os_now();
            own = os_thread_time();
        }
        read_into(r, i, space);
        long long now = os_now();
        if (now - wall > waited_long) {
            long long mine = os_thread_time();
            waits = now - wall > waiting * (mine - own);
            wall = now;
            own = mine;
        }
        if (waits)
            judge_pace(r);
    }
    free_space(r.f, space);
    os_post(r.finished);
}

int read_on(os_file f, design_read &d, long long at, unsigned char *to, int n) {
    long long end = d.size > 256 ? d.size : 256;
    if (end - at < n)
        n = at < end ? (int)(end - at) : 0;
    int got = 0;
    while (got < n) {
        int k = os_read(f, to + got, n - got);
        if (k < 0) {
            d.failed = true;
            d.error = os_error();
            return -1;
        }
        if (k == 0)
            break;
        got += k;
    }
    return got;
}

void read_header(os_file f, design_read &d, reader_space &) {
    int got = read_on(f, d, 0, d.header, 256);
    d.got = got < 0 ? 0 : got;
}

void read_stitches(os_file f, design_read &d, unsigned char *block,
                   void (*each)(void *context, const stitch &s), void *context) {
    stitch_reader stitches = {};
    stitches.summary.trim_jumps = d.stitches.trim_jumps;
    long long at = 0;
    for (int got; (got = read_on(f, d, at, block, block_size)) > 0; at += got) {
        if (d.got < 256) {
            int n = got < 256 - d.got ? got : 256 - d.got;
            memcpy(d.header + d.got, block, (size_t)n);
            d.got += n;
        }
        stitches_take(stitches, block, (size_t)got, each, context);
        // Short only at the end: no read is spent finding it.
        if (got < block_size)
            break;
    }
    d.stitches = stitches.summary;
}

// Writes design i, which is in.
static void write_design(reading &r, size_t i, bool *failed) {
    const design_read &d = r.slots[i % r.ahead].d;
    if (d.absent)
        return;
    if (d.failed) {
        say_why("cannot read ", name_of(r.list, i), os_error_text(d.error));
        *failed = true;
    } else if (d.got != 256) {
        tell("not catalogued: ", name_of(r.list, i));
    } else {
        char name[256];
        design_name(name_of(r.list, i), name);
        r.f.write(name, held_of(r.list, i), d);
    }
}

bool read_designs(const design_list &list, const form &f) {
    int cores = os_cores();
    int most = f.heavy ? max_readers : cores_used;
    // However few the cores, as many as vorlin run eight at a time: a
    // reader waiting for a slow open or read holds no core.
    int first_readers = cores < most ? cores : most;
    if (first_readers < cores_used)
        first_readers = cores_used;
    reading r = {list, f};
    r.ahead = ahead_most;
    if (f.text_most > 0 && text_budget / f.text_most < r.ahead)
        r.ahead = text_budget / f.text_most;
    if (r.ahead > list.count)
        r.ahead = list.count > 0 ? list.count : 1;
    r.slots = (slot *)allocate(r.ahead * sizeof *r.slots);
    memset(r.slots, 0, r.ahead * sizeof *r.slots);
    if (f.text_most > 0)
        r.texts = (char *)allocate(r.ahead * f.text_most);
    r.room = os_semaphore_new();
    r.finished = os_semaphore_new();
    r.starting = os_semaphore_new();
    r.began = os_semaphore_new();
    r.one_at_a_time = os_semaphore_new();
    if (!r.room || !r.finished || !r.starting || !r.began || !r.one_at_a_time)
        out_of_memory();
    os_post(r.one_at_a_time);
    os_post(r.starting);
    for (int t = 0; t < first_readers; t++)
        start_reader(r);
    // Readers that wait for room are woken an eighth of the budget at a
    // time, not for every design written.
    size_t wake_every = r.ahead / 8 > 0 ? r.ahead / 8 : 1;
    bool failed = false, mine = false;
    reader_space space = {};
    for (size_t i = 0; i < list.count; i++) {
        // Before waiting, whatever is written goes out, and readers that
        // wait for room are woken. A design nobody has taken, as where no
        // reader could be started, is read here.
        while (__atomic_load_n(&r.slots[i % r.ahead].in, __ATOMIC_ACQUIRE) != i + 1) {
            out_flush();
            wake_sleepers(r);
            size_t untaken = i;
            if (__atomic_compare_exchange_n(&r.next, &untaken, i + 1, false, __ATOMIC_RELAXED,
                                            __ATOMIC_RELAXED)) {
                if (!mine)
                    space = new_space();
                mine = true;
                read_into(r, i, space);
            } else {
                os_nap();
            }
        }
        write_design(r, i, &failed);
        __atomic_store_n(&r.written, i + 1, __ATOMIC_SEQ_CST);
        if ((i + 1) % wake_every == 0 && __atomic_load_n(&r.sleepers, __ATOMIC_SEQ_CST) > 0)
            wake_sleepers(r);
    }
    if (mine)
        free_space(f, space);
    // Every design is taken: the readers are on their way out, and r is
    // theirs until they are.
    wake_sleepers(r);
    for (int t = __atomic_load_n(&r.readers, __ATOMIC_ACQUIRE); t > 0; t--)
        os_pend(r.finished);
    const os_semaphore made[] = {r.room, r.finished, r.starting, r.began, r.one_at_a_time};
    for (os_semaphore s : made)
        os_semaphore_free(s);
    free(r.texts);
    free(r.slots);
    return !failed;
}
