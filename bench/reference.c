/* The floor for one run: the same system calls as vorlin (ignore SIGPIPE,
 * open, one 256-byte read, close, five writes of the same line), in C, with
 * the simplest decoding that gives the line. */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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

int main(int argc, char **argv) {
    char b[300], *p;
    if (argc < 2 || !argv[1][0])
        return 1;
    int fd = open(argv[1], O_RDONLY);
    int n = fd < 0 ? 0 : (int)read(fd, h, 256);
    if (fd >= 0)
        close(fd);
    if (n != 256)
        return 2;
    signal(SIGPIPE, SIG_IGN);
    p = put(put(b, argv[1]), ";");
    write(1, b, (size_t)(p - b));
    p = put(num(b, (field('+', 'X', 5) + field('-', 'X', 5) + 5) / 10), " x ");
    write(1, b, (size_t)(p - b));
    p = put(num(b, (field('+', 'Y', 5) + field('-', 'Y', 5) + 5) / 10), "mm;");
    write(1, b, (size_t)(p - b));
    p = put(num(b, field('S', 'T', 7)), ";");
    write(1, b, (size_t)(p - b));
    write(1, "\r\n", 2);
    return 0;
}
