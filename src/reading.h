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

    stitch_summary stitches;
    // What a form made of it on the reader's thread (see keep_text): where
    // it lies in its chunk's text, and, once the chunk is in, the text.
    size_t text_at, text_size;
    const char *text;
};

// A reader's own, kept from one design to the next.
enum { block_size = 65536 };
struct reader_space {
    unsigned char *block; // block_size bytes
    void *own;            // the form's, null until it sets it
    // The text of the chunk being read, one block for all its designs.
    char *text;
    size_t text_used, text_room;
    size_t text_first; // the room the last chunk's text took, the next one's to start with
};

// Keeps n bytes as what the form made of d, in the chunk's text.
void keep_text(reader_space &space, design_read &d, const char *bytes, size_t n);

// What a catalogue makes of each design.
struct form {
    // On a reader's thread: reads the open design f into d, which starts
    // all zero.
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
};

// Reads the header as vorlin does: one read of 256 bytes.
void read_header(os_file f, design_read &d, reader_space &space);

// Reads the whole file in blocks: the header as the first 256 bytes, and
// the stitches' summary, its trims counted by d.stitches.trim_jumps; each,
// when not null, gets every record.
void read_stitches(os_file f, design_read &d, unsigned char *block,
                   void (*each)(void *context, const stitch &s) = nullptr, void *context = nullptr);

// Reads and writes every design of list through the form.
void read_designs(const design_list &list, const form &f);
