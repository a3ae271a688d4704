// SPDX-License-Identifier: MIT
#include "catalogue_line.h"
#include "forms.h"
#include "output.h"
#include "report_line.h"

// Writes one line per design from its header alone, building it directly in the output's room.
static void write_line(const char *name, const wchar_t *, const design_read &d) {
    char *to = out_room();
    out_done(append(append_line(to, name, decode_header(d.header)), "\r\n"));
}

const form lines_form = {read_header, write_line, nullptr, nullptr, nullptr, false};
