/* SPDX-License-Identifier: MIT */
/* The line of one run, with the simplest decoding that gives it, over system
 * calls that the including program supplies: sys_open, sys_read, sys_close,
 * sys_ignore_sigpipe and sys_write. Shared by the C reference and the floor,
 * so that they differ only in how those calls are made. */
static unsigned char h[256];

static long field(char a, char b, int width) {
    for (int i = 0; i < 255; i++) {
        if (h[i] != a || h[i + 1] != b)
            continue;
        long v = 0;
        for (int k = 0; k < width; k++) {
            int p = i + 3 + k;
            v = v * 10 + (p < 256 && h[p] != ' ' ? h[p] - '0' : 0);
        }
        return v;
    }
    return 0;
}

static char *num(char *p, long n) {
    char t[24];
    int k = 0;
    if (n < 0) {
        *p++ = '-';
        n = -n;
    }
    do
        t[k++] = (char)('0' + n % 10);
    while (n /= 10);
    while (k)
        *p++ = t[--k];
    return p;
}

static char *put(char *p, const char *s) {
    while (*s)
        *p++ = *s++;
    return p;
}

static int summarise(int argc, char **argv) {
    char b[300], *p;
    if (argc < 2 || !argv[1][0])
        return 1;
    int fd = sys_open(argv[1]);
    int n = fd < 0 ? 0 : (int)sys_read(fd, h, 256);
    if (fd >= 0)
        sys_close(fd);
    if (n != 256)
        return 2;
    sys_ignore_sigpipe();
    p = put(put(b, argv[1]), ";");
    sys_write(b, p - b);
    p = put(num(b, (field('+', 'X', 5) + field('-', 'X', 5) + 5) / 10), " x ");
    sys_write(b, p - b);
    p = put(num(b, (field('+', 'Y', 5) + field('-', 'Y', 5) + 5) / 10), "mm;");
    sys_write(b, p - b);
    p = put(num(b, field('S', 'T', 7)), ";");
    sys_write(b, p - b);
    sys_write("\r\n", 2);
    return 0;
}
