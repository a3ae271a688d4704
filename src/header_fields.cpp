// SPDX-License-Identifier: MIT
#include "header_fields.h"

unsigned char HLAVICKA[256];

// A field starts a line: at offset 0 or after a control byte (every field
// ends with CR, some writers use LF or LF 0x1A). Only when the key starts no
// line is the first match anywhere taken, so a label such as "LA:STAR" does
// not shadow the real "ST" field. Returns -1 when the key is nowhere.
static int find_key(const char (&CO)[3]) {
    int first_anywhere = -1;
    for (int I = 0; I <= 254; I++) {
        if (HLAVICKA[I] != (unsigned char)CO[0] || HLAVICKA[I + 1] != (unsigned char)CO[1])
            continue;
        if (I == 0 || HLAVICKA[I - 1] < 32)
            return I;
        if (first_anywhere < 0)
            first_anywhere = I;
    }
    return first_anywhere;
}

// Every byte but a space counts as (byte - '0') at its fixed power of ten:
// no digit check, so '-' adds -3 x weight. Bytes past the header count as
// spaces.
static int field_value(int I, int weight) {
    int P = 0;
    for (int at = I + 3; weight > 0; at++, weight /= 10) {
        if (at > 255 || HLAVICKA[at] == ' ')
            continue;
        P += (HLAVICKA[at] - '0') * weight;
    }
    return P;
}

double DEKODUJ(const char (&CO)[3]) {
    int I = find_key(CO);
    return I < 0 ? 0.0 : field_value(I, 10000) / 10.0;
}

double DEKODUJ2(const char (&CO)[3]) {
    int I = find_key(CO);
    return I < 0 ? 0.0 : field_value(I, 1000000);
}

bool colours_field(int *value) {
    int I = find_key("CO");
    if (I < 0)
        return false;
    *value = field_value(I, 100);
    return true;
}
