// SPDX-License-Identifier: MIT
// The catalogue's forms, a file each.
#pragma once

#include "catalogue_line.h"
#include "reading.h"

// vorlin's line for each design, from its header.
extern const form lines_form;

// The line that a right header would give, from the stitches.
extern const form stitches_form;

// For each design whose header disagrees with its stitches, both, and why.
extern const form audit_form;

// Every design's picture, drawn from its stitches, on one page.
extern const form page_form;
struct hoop_list;
// Before page_form reads: the hoops to mark a design that fits none of
// (null: none).
void page_setup(const hoop_list *hoops);

// A spreadsheet's rows: the header's values, the stitches' and their counts.
extern const form csv_form;
// Before csv_form reads: the hoops to fit each design to (null: none), and
// the jumps in a row that make a trim.
void csv_setup(const hoop_list *hoops, long long trim_jumps);

// What a header's values would be, given its stitches.
header_values stitch_values(const stitch_summary &s);

// How a header disagrees with its stitches: a set of these.
enum { audit_size = 1, audit_count = 2, audit_cut = 4, audit_empty = 8, audit_colours = 16 };
unsigned audit(const header_values &header, const header_values &true_values,
               const stitch_summary &s);
// audit_colours where header (256 bytes) has a CO that is neither the
// colour changes nor the colour blocks, else 0. Through HLAVICKA.
unsigned audit_co(const unsigned char *header, const stitch_summary &s);

// The reasons' words, comma-separated.
char *append_reasons(char *to, unsigned why);
