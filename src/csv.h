// SPDX-License-Identifier: MIT
// Fields of a CSV file as spreadsheets read it where ";" parts the fields.
#pragma once

#include <stddef.h>

// Appends the n bytes of text at to as one field: as they are, or, where
// they hold ; " CR or LF, in double quotes with each " doubled (RFC 4180).
// to needs room for 2 * n + 2 bytes; returns the new end.
char *append_csv_field(char *to, const char *text, size_t n);
