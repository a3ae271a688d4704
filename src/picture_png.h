// SPDX-License-Identifier: MIT
// A picture as a PNG, through libpng.
#pragma once

#include "picture.h"
#include "platform.h"

// Writes p to f as an 8-bit RGBA PNG with no text or time in it, so that a
// picture always gives the same bytes; false when a write fails or libpng
// gives up.
bool picture_write_png(const picture &p, os_file f);
