// SPDX-License-Identifier: MIT
// Each reader with a descriptor table of its own (Linux).
#include "platform.h"

#include <sched.h>
#include <sys/stat.h>

// A reader with a descriptor table of its own finds its descriptors in
// /proc/thread-self: /proc/self is the first thread's.
thread_local const char *own_fds = "/proc/self/fd/";

// Where the kernel cannot give a thread its own table, or has no
// /proc/thread-self (before Linux 3.17), the shared one serves.
void os_reader_begins() {
    struct stat st;
    if (stat("/proc/thread-self/fd", &st) == 0 && unshare(CLONE_FILES) == 0)
        own_fds = "/proc/thread-self/fd/";
}
