// SPDX-License-Identifier: MIT
// --stitches: the line that a right header would give, from the records;
// --audit: a line for each design whose header disagrees with them.
#include "catalogue_line.h"
#include "fpu.h"
#include "forms.h"
#include "output.h"
#include "report_line.h"

static void read_all(os_file f, design_read &d, reader_space &space) {
    read_stitches(f, d, space.block);
}

// The stitches' width and height as a header's two halves give them: +X
// the greatest x, -X minus the least, in tenths of a millimetre.
header_values stitch_values(const stitch_summary &s) {
    fpu_use_double_precision();
    return {round_half_even((double)s.max_x / 10.0, (double)-s.min_x / 10.0),
            round_half_even((double)s.max_y / 10.0, (double)-s.min_y / 10.0), stitches_count(s)};
}

static void write_true_line(const char *name, const wchar_t *, const design_read &d) {
    out_done(append(append_line(out_room(), name, stitch_values(d.stitches)), "\r\n"));
}

const form stitches_form = {read_all, write_true_line, nullptr, nullptr, nullptr, false};

unsigned audit(const header_values &header, const header_values &true_values,
               const stitch_summary &s) {
    unsigned why = 0;
    if (header.width != true_values.width || header.height != true_values.height)
        why |= audit_size;
    if (header.count != s.before_end && header.count != s.before_end + 1)
        why |= audit_count;
    if (!s.ended)
        why |= audit_cut;
    if (s.before_end == 0)
        why |= audit_empty;
    return why;
}

// Writers fill CO with the colour changes or with the colours (the blocks):
// either is right.
unsigned audit_co(const unsigned char *header, const stitch_summary &s) {
    long long co;
    if (!decode_colours(header, &co))
        return 0;
    return co == s.colour_changes || co == stitches_colour_blocks(s) ? 0 : audit_colours;
}

char *append_reasons(char *to, unsigned why) {
    static const char *const words[] = {"size", "count", "cut", "empty", "colours"};
    const char *comma = "";
    for (unsigned k = 0; k < 5; k++)
        if (why & (1u << k)) {
            to = append(append(to, comma), words[k]);
            comma = ",";
        }
    return to;
}

static void write_audit(const char *name, const wchar_t *, const design_read &d) {
    header_values header = decode_header(d.header), true_values = stitch_values(d.stitches);
    unsigned why = audit(header, true_values, d.stitches) | audit_co(d.header, d.stitches);
    if (why == 0)
        return;
    char *to = append_line(out_room(), name, header);
    to = append(append_size(to, true_values.width, true_values.height), ";");
    to = append(append_int(to, true_values.count), ";");
    out_done(append(append_reasons(to, why), ";\r\n"));
}

const form audit_form = {read_all, write_audit, nullptr, nullptr, nullptr, false};
