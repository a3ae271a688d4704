#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

os_file os_open(const char *path) {
    return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

int os_read(os_file f, void *buf, int n) {
    ssize_t got = read((int)f, buf, (size_t)n);
    return got < 0 ? 0 : (int)got;
}

void os_close(os_file f) {
    close((int)f);
}

bool os_write(const void *buf, int n) {
    return write(1, buf, (size_t)n) == n;
}

void os_ignore_broken_pipe() {
    (void)signal(SIGPIPE, SIG_IGN);
}
