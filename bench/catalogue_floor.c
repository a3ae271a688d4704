/* SPDX-License-Identifier: MIT */
/* The floor of cataloguing a folder in one process: for each .dst in it
 * (in the order the folder lists them), open, read 256 bytes, close and
 * write a line, with no checks, no order and no decoding. Usage:
 * catalogue_floor FOLDER */
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    char header[256], line[300];
    DIR *dir;
    struct dirent *d;
    if (argc < 2 || chdir(argv[1]) != 0 || !(dir = opendir(".")))
        return 1;
    while ((d = readdir(dir)) != NULL) {
        size_t n = strlen(d->d_name);
        if (d->d_name[0] == '.' || n < 4 || strcasecmp(d->d_name + n - 4, ".dst") != 0 ||
            n > sizeof line - 1)
            continue;
        int fd = open(d->d_name, O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t got = read(fd, header, sizeof header);
        close(fd);
        if (got != (ssize_t)sizeof header)
            continue;
        memcpy(line, d->d_name, n);
        line[n] = '\n';
        (void)!write(1, line, n + 1);
    }
    closedir(dir);
    return 0;
}
