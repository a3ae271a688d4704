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
