// SPDX-License-Identifier: MIT
// What vorlin-catalogue writes: its messages on standard error, its
// catalogue on standard output, and its one way out when memory runs out.
#pragma once

#include <stddef.h>

// One line on standard error, "vorlin-catalogue: " what name, and where
// given ": " reason.
void say(const char *what, const char *name = "", const char *reason = nullptr);

// One line on standard error, "vorlin-catalogue: " what name ": " why.
void say_why(const char *what, const char *name, const char *why);

// One line on standard error, first second, whole.
void tell(const char *first, const char *second);

// Says "out of memory" once, from whichever thread meets it first, and
// exits 1.
[[noreturn]] void out_of_memory();

// malloc and realloc that never return null.
void *allocate(size_t n);
void *reallocate(void *block, size_t n);

// Room for up to output_room bytes of the catalogue at the returned
// pointer, to be ended by out_done; valid until the next call here.
enum { output_room = 4096 };
char *out_room();
void out_done(char *end);

// Bytes of any length.
void out_write(const char *bytes, size_t n);

// Writes out what is held; on failure says so and exits 3.
void out_flush();
