// SPDX-License-Identifier: MIT
#include "output.h"

#include "platform.h"

#include <stdlib.h>
#include <string.h>

static void write_pieces(const char *const *pieces, int count) {
    char message[8192];
    size_t n = 0;
    for (int k = 0; k < count; k++)
        n += strlen(pieces[k]);
    // Where it fits, in one write, so that lines from two programs on one
    // terminal do not mix; a name from the command line can be of any
    // length.
    if (n <= sizeof message) {
        // The same counter now serves as the write position, ending at the total again.
        n = 0;
        for (int k = 0; k < count; k++)
            for (const char *p = pieces[k]; *p != '\0'; p++)
                message[n++] = *p;
        os_write_error(message, (int)n);
    } else {
        for (int k = 0; k < count; k++)
            os_write_error(pieces[k], (int)strlen(pieces[k]));
    }
}

void tell(const char *first, const char *second) {
    const char *pieces[] = {first, second, "\n"};
    write_pieces(pieces, 3);
}

void say(const char *what, const char *name, const char *reason) {
    // A missing reason becomes two empty pieces, so the count stays six.
    const char *pieces[] = {"vorlin-catalogue: ", what, name, reason ? ": " : "",
                            reason ? reason : "", "\n"};
    write_pieces(pieces, 6);
}

void say_why(const char *what, const char *name, const char *why) {
    const char *pieces[] = {"vorlin-catalogue: ", what, name, ": ", why, "\n"};
    write_pieces(pieces, 6);
}

static int told_out_of_memory;

void out_of_memory() {
    // The exchange returns the old value, so just one thread sees 0 and reports; the message is
    // built on the stack and needs no heap.
    if (__atomic_exchange_n(&told_out_of_memory, 1, __ATOMIC_SEQ_CST) == 0) {
        say("out of memory");
        os_exit(1);
    }
    // Later threads wait here for the exit, since returning would hand their callers a null block.
    for (;;)
        os_nap();
}

void *allocate(size_t n) {
    void *block = malloc(n);
    if (!block)
        out_of_memory();
    return block;
}

void *reallocate(void *block, size_t n) {
    void *moved = realloc(block, n);
    if (!moved)
        out_of_memory();
    return moved;
}

static char out[65536];
// Bytes of out still to be written. No lock guards the two, so callers must not overlap.
static size_t out_used;

void out_flush() {
    if (out_used > 0 && !os_write(out, (int)out_used)) {
        say("the catalogue could not be written");
        os_exit(3);
    }
    out_used = 0;
}

char *out_room() {
    // At 61440 bytes used, exactly output_room remain and nothing is flushed; at 61441 the buffer
    // is emptied first.
    if (out_used > sizeof out - output_room)
        out_flush();
    return out + out_used;
}

void out_done(char *end) {
    // end must come from the latest out_room pointer, advanced past the bytes stored there.
    out_used = (size_t)(end - out);
}

void out_write(const char *bytes, size_t n) {
    while (n > 0) {
        if (out_used == sizeof out)
            out_flush();
        // With 65000 used and n 1000, 536 bytes go in, then a flush, then 464.
        size_t piece = sizeof out - out_used < n ? sizeof out - out_used : n;
        memcpy(out + out_used, bytes, piece);
        out_used += piece;
        bytes += piece;
        n -= piece;
    }
}
