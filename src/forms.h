// SPDX-License-Identifier: MIT
// The catalogue's forms, a file each.
#pragma once

#include "reading.h"

// vorlin's line for each design, from its header.
extern const form lines_form;
