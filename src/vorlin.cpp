// vorlin FILE: prints "name;W x Hmm;stitches;" CR LF from a DST header.
// Exit codes: 0 done, 1 no argument, 2 file unopenable or under 256 bytes,
// 3 standard output could not be written.
#include "header_fields.h"
#include "platform.h"

static soubor STEHY;
static int I;
static double P1, P2;
static char CESTA[256]; // the argument, cut to 255 bytes
static char NAZEV[256];

static char KUS[300]; // one piece of the line: NAZEV and ";" at the most
static bool SELHALO;  // a write failed; the rest of the line is dropped

static char *pripoj(char *kam, const char *co) {
    while (*co)
        *kam++ = *co++;
    return kam;
}

static char *cislo(char *kam, long long n) {
    char obracene[24];
    int k = 0;
    unsigned long long u = n < 0 ? 0 - (unsigned long long)n : (unsigned long long)n;
    do
        obracene[k++] = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0)
        *kam++ = '-';
    while (k > 0)
        *kam++ = obracene[--k];
    return kam;
}

// Each piece goes out in its own write, as soon as it is complete.
static void vypis(const char *konec) {
    if (!SELHALO && !os_write(KUS, (int)(konec - KUS)))
        SELHALO = true;
}

// The exact sum a + b rounded to nearest, ties to even. TwoSum gives s + t ==
// a + b exactly; rounding is monotonic, so s lies on the same side of a
// half-integer as the exact sum unless it lands on it, and then t decides.
// Needs plain double arithmetic: no x87 excess precision.
static long long zaokrouhli(double a, double b) {
    double s = a + b;
    double bb = s - a;
    double t = (a - (s - bb)) + (b - bb);
    long long n = (long long)s;
    if ((double)n > s)
        n--;
    double zbytek = s - (double)n; // exact: n and s are within 1 of each other
    if (zbytek > 0.5 || (zbytek == 0.5 && (t > 0 || (t == 0 && (n & 1)))))
        n++;
    return n;
}

int main(int argc, char *argv[]) {
    if (argc < 2 || argv[1][0] == '\0')
        return 1;
    int delka = 0;
    while (delka < 255 && argv[1][delka] != '\0') {
        CESTA[delka] = argv[1][delka];
        delka++;
    }
    CESTA[delka] = '\0';

    I = 0;
    STEHY = os_open(CESTA);
    if (STEHY != -1) {
        I = os_read(STEHY, HLAVICKA, 256);
        os_close(STEHY);
    }
    if (I != 256)
        return 2;

    // The first "." and up to three bytes after it go, wherever the dot is:
    // catalogues key on exactly these names.
    int tecka = 0;
    while (tecka < delka && CESTA[tecka] != '.')
        tecka++;
    int za = tecka + 4 < delka ? tecka + 4 : delka;
    int j = 0;
    for (int k = 0; k < delka; k++)
        if (k < tecka || k >= za)
            NAZEV[j++] = CESTA[k];
    NAZEV[j] = '\0';

    os_ignore_broken_pipe();
    SELHALO = false;
    vypis(pripoj(pripoj(KUS, NAZEV), ";"));

    P1 = DEKODUJ("+X");
    P2 = DEKODUJ("-X");
    vypis(pripoj(cislo(KUS, zaokrouhli(P1, P2)), " x "));

    P1 = DEKODUJ("+Y");
    P2 = DEKODUJ("-Y");
    vypis(pripoj(cislo(KUS, zaokrouhli(P1, P2)), "mm;"));

    P1 = DEKODUJ2("ST");
    vypis(pripoj(cislo(KUS, (long long)P1), ";"));

    vypis(pripoj(KUS, "\r\n"));
    return SELHALO ? 3 : 0;
}
