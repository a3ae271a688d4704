// SPDX-License-Identifier: MIT
// All readers share the process's descriptor table: for ThreadSanitizer,
// which takes a descriptor to be one file in every thread.
#include "platform.h"

thread_local const char *own_fds = "/proc/self/fd/";

void os_reader_begins() {}
