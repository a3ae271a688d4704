// SPDX-License-Identifier: MIT
// A platform held in memory: the fuzz target's file and standard output.
#pragma once

#include <stddef.h>

extern const unsigned char *memory_file; // nullptr: the open fails
extern size_t memory_file_size;
extern size_t memory_read_most;  // the most a read delivers; 0: all it is asked for
extern size_t memory_read_fails; // a read that would reach past this offset fails
extern int memory_reads;
extern char memory_out[1024];
extern size_t memory_out_size;
extern int memory_writes;
extern int memory_failing_write; // 1-based; 0: every write succeeds
