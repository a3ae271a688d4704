// SPDX-License-Identifier: MIT
#include "csv.h"

#include <string.h>

// Scans the text once to choose between a plain copy and a quoted one: a"b becomes "a""b", while
// empty text adds nothing.
char *append_csv_field(char *to, const char *text, size_t n) {
    bool quoted = false;
    for (size_t k = 0; k < n && !quoted; k++)
        quoted = text[k] == ';' || text[k] == '"' || text[k] == '\r' || text[k] == '\n';
    if (!quoted) {
        memcpy(to, text, n);
        return to + n;
    }
    *to++ = '"';
    for (size_t k = 0; k < n; k++) {
        if (text[k] == '"')
            *to++ = '"';
        *to++ = text[k];
    }
    *to++ = '"';
    return to;
}
