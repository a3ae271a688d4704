// SPDX-License-Identifier: MIT
// A platform held in memory: the fuzz target's file and standard output.
#pragma once

#include <stddef.h>

extern const unsigned char *memory_file; // nullptr: the open fails
extern size_t memory_file_size;
extern char memory_out[1024];
extern size_t memory_out_size;
extern int memory_writes;
extern int memory_failing_write; // 1-based; 0: every write succeeds
