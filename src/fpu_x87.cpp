// SPDX-License-Identifier: MIT
#include "fpu.h"

// Precision control is bits 8 and 9 of the control word; 10 is 53 bits.
// Nothing else changes: rounding stays to nearest, exceptions masked. The
// exponent keeps its x87 range, which no value here comes near.
void fpu_use_double_precision() {
    unsigned short control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = (unsigned short)((control & ~0x300u) | 0x200u);
    __asm__ volatile("fldcw %0" : : "m"(control));
}
