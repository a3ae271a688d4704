// SPDX-License-Identifier: MIT
// The few operating-system services the command uses.
#pragma once

#include <stdint.h>

// A file handle; -1 when the file could not be opened.
typedef intptr_t os_file;

// The name of a file as this platform opens it. bytes: the first argument
// cut to 255 bytes, as the command takes it. wide: on Windows, the UTF-16
// name that is both checked and opened: when the ANSI code page cannot hold
// the name (its bytes, best-fit mapped, may name another file or none), the
// argument's UTF-16 form, cut where the first 255 bytes of its ANSI form
// end; otherwise bytes converted, null when they cannot be. On POSIX, null.
struct os_name {
    const char *bytes;
    const wchar_t *wide;
};

// The name that the first argument, cut to 255 bytes as path, names.
os_name os_file_name(const char *path);

// Opens the file of that name (by wide on Windows) for reading only,
// never creating it. Only what can hold a design is opened: a device is
// refused without being opened.
os_file os_open(os_name name);

// One read of up to n bytes; returns the count delivered, 0 on any failure.
int os_read(os_file f, void *buf, int n);

void os_close(os_file f);

// Writes n bytes to standard output, in one call when the output takes them
// whole; false when it fails.
bool os_write(const void *buf, int n);

// A failed write (a reader that has gone, a file-size limit) must show as a
// failed write, not kill the process.
void os_ignore_write_signals();

// What vorlin-catalogue needs besides.

// Writes n bytes to standard error; a failure is not reported.
void os_write_error(const void *buf, int n);

// Makes the folder that argument k (bytes: its ANSI form on Windows) names
// the current one; false when it cannot.
bool os_enter_folder(int k, const char *bytes);

// An entry of a folder. bytes: its path from the current folder, as a
// command line would hand it to vorlin (ANSI on Windows); leaf: where its
// own name starts in bytes. On Windows, wide: the path as the folder holds
// it, in UTF-16; and for a file, opens: the name that vorlin, handed bytes,
// would open, checked as os_open checks a name, null when it would open
// none. On POSIX, both null.
struct os_entry {
    const char *bytes;
    const wchar_t *wide;
    const wchar_t *opens;
    int leaf;
    bool file;   // a regular file, or a link to one
    bool folder; // a folder itself, not a link to one
};

// Calls each for every entry of folder (null: the current folder) but "."
// and "..". folder is read before the first call, so each may move what it
// points to; the entry lives only until each returns. false when the folder
// cannot be read, or not to its end.
bool os_list(const os_entry *folder, void (*each)(const os_entry &entry));

// Opens a file as os_open does, the name being bytes cut to 255 bytes and
// opens of a listed entry: any thread may call it.
os_file os_open_listed(os_name name);

// How many threads can read at once: the cores that this process may use.
int os_cores();

// Starts a thread that runs work; false when it cannot.
bool os_start(void (*work)());

// One os_done lets one os_wait return, before or after it is called; after
// os_start only.
void os_done();
void os_wait();
