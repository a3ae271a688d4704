// SPDX-License-Identifier: MIT
// vorlin FILE: prints "name;W x Hmm;stitches;" CR LF from a DST header.
// Exit codes: 0 done, 1 no argument, 2 file unopenable or under 256 bytes,
// 3 standard output could not be written.
#include "fpu.h"
#include "header_fields.h"
#include "platform.h"

static os_file STEHY;   // the design file's handle, open only around the one read
static int I;           // bytes the read delivered into HLAVICKA
static double P1, P2;   // decoded fields, reused for each pair
static char path[256];  // the argument, cut to 255 bytes: names the file
static char NAZEV[256]; // the display name

static char piece[300];   // one piece of the line: NAZEV and ";" at the most
static bool write_failed; // the rest of the line is dropped

static char *append(char *to, const char *text) {
    while (*text)
        *to++ = *text++;
    return to;
}

static char *append_int(char *to, long long n) {
    char reversed[24];
    int k = 0;
    // Negating in unsigned arithmetic is defined for every n, the most
    // negative included, where -n would overflow.
    unsigned long long u = n < 0 ? 0 - (unsigned long long)n : (unsigned long long)n;
    do
        reversed[k++] = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0)
        *to++ = '-';
    while (k > 0)
        *to++ = reversed[--k];
    return to;
}

// Each piece goes out in its own write, as soon as it is complete.
static void write_piece(const char *end) {
    if (!write_failed && !os_write(piece, (int)(end - piece)))
        write_failed = true;
}

// The exact sum a + b rounded to nearest, ties to even. Rounding the double
// a + b is not enough: for +X 3 and -X 12, 0.3 + 1.2 comes out as exactly 1.5
// in double, but the exact sum of the two decoded doubles lies just below 1.5,
// so the width is 1, not 2. TwoSum gives s + t == a + b exactly; rounding is
// monotonic, so s lies on the same side of a half-integer as the exact sum
// unless it lands on it, and then t decides. Needs every operation rounded
// to double: see fpu_use_double_precision.
static long long round_half_even(double a, double b) {
    double s = a + b;
    double bb = s - a;
    double t = (a - (s - bb)) + (b - bb);
    long long n = (long long)s;
    if ((double)n > s)
        n--;
    // n is the floor of s, far below 2^52, so n + 0.5 is a double exactly
    // and s is compared with the half itself, not with a difference.
    double half = (double)n + 0.5;
    if (s > half || (s == half && (t > 0 || (t == 0 && (n & 1)))))
        n++;
    return n;
}

int main(int argc, char *argv[]) {
    if (argc < 2 || argv[1][0] == '\0')
        return 1;
    int length = 0;
    while (length < 255 && argv[1][length] != '\0') {
        path[length] = argv[1][length];
        length++;
    }
    path[length] = '\0';

    // Set here, not only by static initialisation: the fuzzer calls main
    // again and again in one process.
    I = 0;
    write_failed = false;

    STEHY = os_open(os_file_name(path));
    if (STEHY != -1) {
        I = os_read(STEHY, HLAVICKA, 256);
        os_close(STEHY);
    }
    if (I != 256)
        return 2;

    // The first "." and up to three bytes after it go, wherever the dot is:
    // catalogues key on exactly these names.
    int dot = 0;
    while (dot < length && path[dot] != '.')
        dot++;
    int after = dot + 4 < length ? dot + 4 : length;
    int j = 0;
    for (int k = 0; k < length; k++)
        if (k < dot || k >= after)
            NAZEV[j++] = path[k];
    NAZEV[j] = '\0';

    os_ignore_write_signals();
    write_piece(append(append(piece, NAZEV), ";"));

    fpu_use_double_precision();
    P1 = DEKODUJ("+X");
    P2 = DEKODUJ("-X");
    write_piece(append(append_int(piece, round_half_even(P1, P2)), " x "));

    P1 = DEKODUJ("+Y");
    P2 = DEKODUJ("-Y");
    write_piece(append(append_int(piece, round_half_even(P1, P2)), "mm;"));

    P1 = DEKODUJ2("ST");
    write_piece(append(append_int(piece, (long long)P1), ";"));

    write_piece(append(piece, "\r\n"));
    return write_failed ? 3 : 0;
}
