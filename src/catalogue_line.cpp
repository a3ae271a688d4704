// SPDX-License-Identifier: MIT
#include "catalogue_line.h"

#include "fpu.h"
#include "header_fields.h"
#include "report_line.h"

#include <string.h>

// Decodes a design's raw header into rounded numbers and builds the catalogue line from them. Both
// decoders first copy the header into the shared HLAVICKA, where the field readers then search for
// their keys. Each appender returns the new end, so calls nest from the inside out.
header_values decode_header(const unsigned char *header) {
    memcpy(HLAVICKA, header, 256);
    fpu_use_double_precision();
    header_values v;
    double plus = DEKODUJ("+X"), minus = DEKODUJ("-X");
    v.width = round_half_even(plus, minus);
    plus = DEKODUJ("+Y");
    minus = DEKODUJ("-Y");
    v.height = round_half_even(plus, minus);
    // The field is summed as an int, which a double holds exactly, so this cast loses nothing.
    v.count = (long long)DEKODUJ2("ST");
    return v;
}

bool decode_colours(const unsigned char *header, long long *co) {
    memcpy(HLAVICKA, header, 256);
    int value;
    if (!colours_field(&value))
        return false;
    *co = value;
    return true;
}

void design_name(const char *path, char *name) {
    char cut[256];
    display_name(cut, take_argument(path, cut), name);
}

char *append_size(char *to, long long width, long long height) {
    return append(append_int(append(append_int(to, width), " x "), height), "mm");
}

char *append_line(char *to, const char *name, const header_values &v) {
    to = append(append(to, name), ";");
    to = append(append_size(to, v.width, v.height), ";");
    return append(append_int(to, v.count), ";");
}
