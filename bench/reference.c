/* SPDX-License-Identifier: MIT */
/* A lean C program making the same system calls as vorlin and the floor
 * (stat, open, fstat, fcntl, one 256-byte read, close, ignore SIGPIPE and
 * SIGXFSZ, five writes of the same line) through the C library. Built
 * statically against glibc, it shows what glibc's own start-up costs. */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

static int sys_open(const char *path) {
    struct stat st;
    (void)stat(path, &st);
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        (void)fstat(fd, &st);
        (void)fcntl(fd, F_SETFL, 0);
    }
    return fd;
}
static long sys_read(int fd, void *buf, long n) {
    return read(fd, buf, (size_t)n);
}
static void sys_close(int fd) {
    close(fd);
}
static void sys_ignore_sigpipe(void) {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
static void sys_write(const void *buf, long n) {
    (void)!write(1, buf, (size_t)n);
}

#include "summary.h"

int main(int argc, char **argv) {
    return summarise(argc, argv);
}
