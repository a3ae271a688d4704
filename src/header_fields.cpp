#include "header_fields.h"

unsigned char HLAVICKA[256];

// A field starts a line: at offset 0 or after a control byte (every field
// ends with CR, some writers use LF or LF 0x1A). Only when the key starts no
// line is the first match anywhere taken, so a label such as "LA:STAR" does
// not shadow the real "ST" field.
static int najdi(const char (&CO)[3]) {
    int volne = -1;
    for (int I = 0; I <= 254; I++) {
        if (HLAVICKA[I] != (unsigned char)CO[0] || HLAVICKA[I + 1] != (unsigned char)CO[1])
            continue;
        if (I == 0 || HLAVICKA[I - 1] < 32)
            return I;
        if (volne < 0)
            volne = I;
    }
    return volne;
}

// Every byte but a space counts as (byte - '0') at its fixed power of ten:
// no digit check, so '-' adds -3 x weight. Bytes past the header count as
// spaces.
static int hodnota(int I, int vaha) {
    int P = 0;
    for (int pozice = I + 3; vaha > 0; pozice++, vaha /= 10) {
        if (pozice > 255 || HLAVICKA[pozice] == ' ')
            continue;
        P += (HLAVICKA[pozice] - '0') * vaha;
    }
    return P;
}

double DEKODUJ(const char (&CO)[3]) {
    int I = najdi(CO);
    return I < 0 ? 0.0 : hodnota(I, 10000) / 10.0;
}

double DEKODUJ2(const char (&CO)[3]) {
    int I = najdi(CO);
    return I < 0 ? 0.0 : hodnota(I, 1000000);
}
