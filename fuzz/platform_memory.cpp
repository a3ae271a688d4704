// SPDX-License-Identifier: MIT
#include "platform_memory.h"

#include "platform.h"

#include <string.h>

// Serves one file at a time from the caller's buffer and gathers the output in memory_out,
// trapping on calls out of order. Nothing here resets the output size or the write count, so the
// caller does so before each run.
const unsigned char *memory_file;
size_t memory_file_size;
size_t memory_read_most;
size_t memory_read_fails = (size_t)-1;
int memory_reads;
char memory_out[1024];
size_t memory_out_size;
int memory_writes;
int memory_failing_write;

static bool open_now;
static size_t read_at;

os_name os_file_name(const char *path) {
    return {path, nullptr};
}

os_file os_open(os_name) {
    if (!memory_file)
        return -1;
    open_now = true;
    read_at = 0;
    return 3;
}

int os_read(os_file f, void *buf, int n) {
    if (f != 3 || !open_now)
        __builtin_trap();
    if (n <= 0)
        __builtin_trap();
    memory_reads++;
    // Reaches 0 at the end of the file: with 300 bytes, reads of 256 give 256, 44, then 0.
    size_t got = memory_file_size - read_at < (size_t)n ? memory_file_size - read_at : (size_t)n;
    if (memory_read_most > 0 && got > memory_read_most)
        got = memory_read_most;
    // Tested after the cap, so short pieces can succeed first: with a limit of 100 and pieces of
    // 60, the second read fails.
    if (got > 0 && read_at + got > memory_read_fails)
        return -1;
    memcpy(buf, memory_file + read_at, got);
    read_at += got;
    return (int)got;
}

void os_close(os_file f) {
    if (f != 3 || !open_now)
        __builtin_trap();
    open_now = false;
}

bool os_write(const void *buf, int n) {
    if (open_now || n <= 0)
        __builtin_trap(); // the file is closed before the first write; no piece is empty
    // A failed write is counted too, but stores nothing.
    if (++memory_writes == memory_failing_write)
        return false;
    if (memory_out_size + (size_t)n > sizeof memory_out)
        __builtin_trap();
    memcpy(memory_out + memory_out_size, buf, (size_t)n);
    memory_out_size += (size_t)n;
    return true;
}

void os_ignore_write_signals() {}
