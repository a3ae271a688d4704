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

// What a header's values would be, given its stitches.
header_values stitch_values(const stitch_summary &s);

// How a header disagrees with its stitches: a set of these.
enum { audit_size = 1, audit_count = 2, audit_cut = 4, audit_empty = 8 };
unsigned audit(const header_values &header, const header_values &true_values,
               const stitch_summary &s);

// The reasons' words, comma-separated.
char *append_reasons(char *to, unsigned why);
