// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD: write(2) on standard output takes at most three
// bytes a call, as a socket or a slow device may, so every piece of the
// line is written in parts.
#include <stddef.h>
#include <sys/syscall.h>
#include <sys/types.h>

extern "C" long syscall(long number, ...);

extern "C" ssize_t write(int fd, const void *buf, size_t n) {
    return syscall(SYS_write, fd, buf, fd == 1 && n > 3 ? (size_t)3 : n);
}
