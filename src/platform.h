// SPDX-License-Identifier: MIT
// The few operating-system services the command uses.
#pragma once

#include <stdint.h>

// A file handle; -1 when the file could not be opened.
typedef intptr_t os_file;

// Opens an existing file for reading only, never creating it. Only what can
// hold a design is opened: a device is refused without being opened.
os_file os_open(const char *path);

// One read of up to n bytes; returns the count delivered, 0 on any failure.
int os_read(os_file f, void *buf, int n);

void os_close(os_file f);

// Writes n bytes to standard output, in one call when the output takes them
// whole; false when it fails.
bool os_write(const void *buf, int n);

// A failed write (a reader that has gone, a file-size limit) must show as a
// failed write, not kill the process.
void os_ignore_write_signals();
