// SPDX-License-Identifier: MIT
#include "catalogue_line.h"
#include "forms.h"
#include "output.h"
#include "report_line.h"

// A design that gives vorlin no line (it cannot be opened, or holds less
// than a header) is named instead.
static void write_line(const char *path, const design_read &d) {
    if (d.got != 256) {
        tell("not catalogued: ", path);
        return;
    }
    char name[256];
    design_name(path, name);
    char *to = out_room();
    out_done(append(append_line(to, name, decode_header(d.header)), "\r\n"));
}

const form lines_form = {read_header, write_line, nullptr, nullptr, nullptr, false};
