// SPDX-License-Identifier: MIT
#include "fpu.h"

// SSE, NEON, VFP, the FPUs of s390x and POWER: a double operation rounds to
// double already.
void fpu_use_double_precision() {}
