// SPDX-License-Identifier: MIT
// --csv: a row for each design, for a spreadsheet: the header's values,
// the stitches', their counts, the audit's reasons and, with --hoop, the
// hoop it fits. UTF-8 after a byte-order mark, ";" between fields, CR LF,
// whole numbers only: Excel takes UTF-8 only after the mark, splits on ";"
// where the locale's list separator is one, and reads "9.10" as a date
// there. No "sep=" line: after one, Excel drops the mark.
#include "catalogue_line.h"
#include "csv.h"
#include "forms.h"
#include "hoops.h"
#include "output.h"
#include "page.h"
#include "platform.h"
#include "report_line.h"

#include <stdlib.h>
#include <string.h>

// Set before the first design is read, and only read from then on.
static const hoop_list *hoops;
static long long trim_jumps = 3;

void csv_setup(const hoop_list *chosen, long long jumps) {
    hoops = chosen;
    trim_jumps = jumps;
}

static void read_counted(os_file f, design_read &d, reader_space &space) {
    d.stitches.trim_jumps = trim_jumps;
    read_stitches(f, d, space.block);
}

static void write_head(const char *, const wchar_t *) {
    static const char head[] = "\xef\xbb\xbf"
                               "name;header width (mm);header height (mm);header count;"
                               "width (mm);height (mm);count;stitches;jumps;trims;"
                               "colour changes;colour blocks;header CO;audit";
    out_write(head, sizeof head - 1);
    out_write(hoops ? ";hoop\r\n" : "\r\n", hoops ? 7 : 2);
}

// The name as the page shows it, and quoted: kept from row to row.
static page_text shown;
static char *quoted;
static size_t quoted_room;

static void write_row(const char *name, const wchar_t *held, const design_read &d) {
    const stitch_summary &s = d.stitches;
    header_values header = decode_header(d.header), true_values = stitch_values(s);
    unsigned why = audit(header, true_values, s) | audit_co(d.header, s);
    long long co = 0;
    bool has_co = decode_colours(d.header, &co);

    // On Windows, as the folder holds the name, where the line's bytes are
    // only its nearest ANSI form.
    shown.used = 0;
    wchar_t wide[512];
    if (held)
        page_append_shown_wide_name(shown, wide, (size_t)os_shown_name(held, wide));
    else
        page_append_shown_name(shown, name, strlen(name));
    if (shown.failed)
        out_of_memory();
    if (2 * shown.used + 2 > quoted_room) {
        quoted_room = 2 * shown.used + 2;
        quoted = (char *)reallocate(quoted, quoted_room);
    }
    out_write(quoted, (size_t)(append_csv_field(quoted, shown.bytes, shown.used) - quoted));

    const long long numbers[] = {header.width,
                                 header.height,
                                 header.count,
                                 true_values.width,
                                 true_values.height,
                                 true_values.count,
                                 stitches_made(s),
                                 s.jumps,
                                 s.trims,
                                 s.colour_changes,
                                 stitches_colour_blocks(s)};
    char *to = out_room();
    for (long long n : numbers)
        to = append_int(append(to, ";"), n);
    to = append(to, ";");
    if (has_co)
        to = append_int(to, co);
    to = append_reasons(append(to, ";"), why);
    if (hoops)
        to = append_hoop(append(to, ";"), *hoops,
                         fit_hoop(*hoops, s.max_x - s.min_x, s.max_y - s.min_y));
    out_done(append(to, "\r\n"));
}

static void write_foot() {
    free(shown.bytes);
    free(quoted);
    shown = {};
    quoted = nullptr;
    quoted_room = 0;
}

const form csv_form = {read_counted, write_row, write_head, write_foot, nullptr, false};
