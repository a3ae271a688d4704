// SPDX-License-Identifier: MIT
// Decoders for the fixed-position fields of a DST text header.
#pragma once

// The first 256 bytes of the design file, exactly as stored.
extern unsigned char HLAVICKA[256];

// CO is the two-letter key. Taking it as a reference to an array of three
// (two letters and the terminator) makes the compiler refuse any other
// length of string literal, so a typo such as "ST:" cannot compile.

// Extent fields "+X", "-X", "+Y", "-Y": five value bytes in tenths of a
// millimetre; returns millimetres, the double nearest to the value / 10.
double DEKODUJ(const char (&CO)[3]);

// Stitch count "ST": seven value bytes, returned unscaled.
double DEKODUJ2(const char (&CO)[3]);

// The colour field "CO", three value bytes read as the others are, into
// value; false, and value untouched, where the key is nowhere.
bool colours_field(int *value);
