// SPDX-License-Identifier: MIT
// The designs of a list, read by several threads and handed over, in the
// list's order, to whatever writes them.
#pragma once

#include "listing.h"
#include "platform.h"
#include "stitches.h"

#include <stddef.h>

// A design as a reader left it.
struct design_read {
    unsigned char header[256];
    int got;     // header bytes read: 256 when whole; 0 when not opened
    bool absent; // no file after all, where the folder did not tell: no design
    // The file's size as it was opened: nothing past it is read, or past
    // the header where the size is smaller, as vorlin reads that whatever
    // the size says.
    long long size;
    // A read failed: the design is none, whatever was read of it; error
    // is the system's code for why.
    bool failed;
    int error;

    stitch_summary stitches;
    // What a form made of it on the reader's thread (see keep_text), in
    // room for the form's text_most bytes.
    char *text;
    size_t text_size, text_room;
};

// A reader's own, kept from one design to the next.
enum { block_size = 65536 };
struct reader_space {
    unsigned char *block; // block_size bytes
    void *own;            // the form's, null until it sets it
};

// Keeps n bytes, at most the form's text_most, as what the form made of d.
void keep_text(reader_space &space, design_read &d, const char *bytes, size_t n);

// Reads from the file's byte at on into to, until n bytes are in, the file
// ends or d's size is reached: a short read is read on. The count; -1
// when a read failed, with d.failed set.
int read_on(os_file f, design_read &d, long long at, unsigned char *to, int n);

// What a catalogue makes of each design.
struct form {
    // On a reader's thread: reads the open design f into d, which starts
    // all zero but for its size and its text's room.
    void (*read)(os_file f, design_read &d, reader_space &space);
    // On the main thread, in the list's order, for every design that
    // gives a line, with the name vorlin shows for it and, on Windows, its
    // path as the folder holds it (null on POSIX); one that gives none
    // (it cannot be opened, or holds less than a header) is named on
    // standard error instead, whatever the form.
    void (*write)(const char *name, const wchar_t *held, const design_read &d);
    // Before the first design (title: the folder as given, and on Windows
    // in UTF-16 as the command line holds it, else null) and after the
    // last, when not null.
    void (*begin)(const char *title, const wchar_t *wide_title);
    void (*end)();
    // After a reader's last design, when not null: gives back space.own.
    void (*done)(reader_space &space);
    // Each design costs far more work than its opening: every core reads.
    bool heavy;
    // The most text the form keeps of a design (keep_text).
    size_t text_most = 0;
};

// Reads the header as vorlin does: 256 bytes, read on after a short read.
void read_header(os_file f, design_read &d, reader_space &space);

// Reads the whole file, up to its size, in blocks: the header as the first
// 256 bytes, and the stitches' summary, its trims counted by
// d.stitches.trim_jumps; each, when not null, gets every record. A failed
// read leaves d.failed set.
void read_stitches(os_file f, design_read &d, unsigned char *block,
                   void (*each)(void *context, const stitch &s) = nullptr, void *context = nullptr);

// Reads and writes every design of list through the form; false when a
// design could not be read, which is named on standard error with why.
bool read_designs(const design_list &list, const form &f);
