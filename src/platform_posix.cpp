// SPDX-License-Identifier: MIT
#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// O_NONBLOCK so that opening a FIFO with no writer returns at once (its read
// then meets end of file) instead of waiting for a writer for good; cleared
// again so that the one read of a pipe or terminal waits for data as before.
// O_NONBLOCK is the only file status flag opened with, so setting none
// clears just it. No O_CLOEXEC: the program runs nothing, and musl would
// spend a system call on it.
os_file os_open(const char *path) {
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (fcntl(fd, F_SETFL, 0) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int os_read(os_file f, void *buf, int n) {
    ssize_t got = read((int)f, buf, (size_t)n);
    return got < 0 ? 0 : (int)got;
}

void os_close(os_file f) {
    close((int)f);
}

bool os_write(const void *buf, int n) {
    return write(1, buf, (size_t)n) == n;
}

void os_ignore_broken_pipe() {
    (void)signal(SIGPIPE, SIG_IGN);
}
