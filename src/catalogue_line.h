// SPDX-License-Identifier: MIT
// vorlin's line for a design, made from its header as vorlin makes it.
#pragma once

// What vorlin prints of a header: the width and height in whole
// millimetres and the stitch count.
struct header_values {
    long long width, height, count;
};

// Decodes header (256 bytes) through HLAVICKA: the main thread's alone.
header_values decode_header(const unsigned char *header);

// The header's CO as vorlin's rule reads a field, into co; false where the
// header has no such field. Through HLAVICKA too.
bool decode_colours(const unsigned char *header, long long *co);

// The display name of the design that path (as listed) names, as vorlin
// shows it, into name (256 bytes).
void design_name(const char *path, char *name);

// The longest line: a name of 255 bytes and three numbers of 20.
enum { line_room = 340 };

// Appends "NAME;W x Hmm;COUNT;" (no line end) at to; returns the new end.
char *append_line(char *to, const char *name, const header_values &v);

// Appends "W x Hmm" at to.
char *append_size(char *to, long long width, long long height);
