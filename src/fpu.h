// SPDX-License-Identifier: MIT
// The floating-point unit, where it needs setting up.
#pragma once

// Makes every double operation round to double precision, as the exact
// rounding of width and height needs. The x87 unit of 32-bit x86 keeps 64
// significand bits in its registers, and which results stay there depends
// on inlining and register allocation; elsewhere this does nothing.
void fpu_use_double_precision();
