// SPDX-License-Identifier: MIT
// vorlin FILE: prints "name;W x Hmm;stitches;" CR LF from a DST header.
// Exit codes: 0 done, 1 no argument, 2 file unopenable, unreadable or under
// 256 bytes, 3 standard output could not be written.
#include "fpu.h"
#include "header_fields.h"
#include "platform.h"
#include "report_line.h"

static os_file STEHY;   // the design file's handle, open only around the one read
static int I;           // bytes the read delivered into HLAVICKA
static double P1, P2;   // decoded fields, reused for each pair
static char path[256];  // the argument, cut to 255 bytes: names the file
static char NAZEV[256]; // the display name

static char piece[300];   // one piece of the line: NAZEV and ";" at the most
static bool write_failed; // the rest of the line is dropped

// Each piece goes out in its own write, as soon as it is complete.
static void write_piece(const char *end) {
    if (!write_failed && !os_write(piece, (int)(end - piece)))
        write_failed = true;
}

int main(int argc, char *argv[]) {
    if (argc < 2 || argv[1][0] == '\0')
        return 1;
    int length = take_argument(argv[1], path);

    // Set here, not only by static initialisation: the fuzzer calls main
    // again and again in one process.
    I = 0;
    write_failed = false;

    // A pipe or a share may deliver the header in pieces: it is read on
    // until it is whole, the file ends or a read fails. Read whole at
    // once, as a file on a disk is, it costs no further call.
    STEHY = os_open(os_file_name(path));
    if (STEHY != -1) {
        for (int got; I < 256 && (got = os_read(STEHY, HLAVICKA + I, 256 - I)) > 0;)
            I += got;
        os_close(STEHY);
    }
    if (I != 256)
        return 2;

    display_name(path, length, NAZEV);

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
