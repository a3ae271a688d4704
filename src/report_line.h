// SPDX-License-Identifier: MIT
// The pieces of the report line, as both vorlin and vorlin-catalogue make
// them: one rule for the name, the numbers and the rounding, so that a
// catalogue's line is the very line vorlin prints.
#pragma once

// The argument as the command takes it, cut to its first 255 bytes, into
// path (256 bytes). Returns its length.
int take_argument(const char *argument, char *path);

// The display name of path (length bytes) into to (256 bytes): the first
// "." and up to three bytes after it go, wherever the dot is. Catalogues
// key on exactly these names.
void display_name(const char *path, int length, char *to);

// Appends text or n in plain decimal; returns the new end, unterminated.
char *append(char *to, const char *text);
char *append_int(char *to, long long n);

// The exact sum a + b rounded to nearest, ties to even. Needs every double
// operation rounded to double: see fpu_use_double_precision.
long long round_half_even(double a, double b);
