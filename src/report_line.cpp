// SPDX-License-Identifier: MIT
#include "report_line.h"

int take_argument(const char *argument, char *path) {
    int length = 0;
    while (length < 255 && argument[length] != '\0') {
        path[length] = argument[length];
        length++;
    }
    path[length] = '\0';
    return length;
}

void display_name(const char *path, int length, char *to) {
    int dot = 0;
    while (dot < length && path[dot] != '.')
        dot++;
    int after = dot + 4 < length ? dot + 4 : length;
    int j = 0;
    for (int k = 0; k < length; k++)
        if (k < dot || k >= after)
            to[j++] = path[k];
    to[j] = '\0';
}

char *append(char *to, const char *text) {
    while (*text)
        *to++ = *text++;
    return to;
}

char *append_int(char *to, long long n) {
    char reversed[24];
    int k = 0;
    // Negating in unsigned arithmetic is defined for every n, the most
    // negative included, where -n would overflow.
    unsigned long long u = n < 0 ? 0 - (unsigned long long)n : (unsigned long long)n;
    do
        reversed[k++] = (char)('0' + u % 10);
    while (u /= 10);
    if (n < 0)
        *to++ = '-';
    while (k > 0)
        *to++ = reversed[--k];
    return to;
}

// Rounding the double a + b is not enough: for +X 3 and -X 12, 0.3 + 1.2
// comes out as exactly 1.5 in double, but the exact sum of the two decoded
// doubles lies just below 1.5, so the width is 1, not 2. TwoSum gives
// s + t == a + b exactly; rounding is monotonic, so s lies on the same side
// of a half-integer as the exact sum unless it lands on it, and then t
// decides.
long long round_half_even(double a, double b) {
    double s = a + b;
    double bb = s - a;
    double t = (a - (s - bb)) + (b - bb);
    long long n = (long long)s;
    if ((double)n > s)
        n--;
    // n is the floor of s, far below 2^52, so n + 0.5 is a double exactly
    // and s is compared with the half itself, not with a difference.
    double half = (double)n + 0.5;
    if (s > half || (s == half && (t > 0 || (t == 0 && (n & 1)))))
        n++;
    return n;
}
