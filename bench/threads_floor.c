/* SPDX-License-Identifier: MIT */
/* threads_floor THREADS CHUNK TABLES FOLDER [whole]: a floor for
 * vorlin-catalogue on storage that makes reads wait. The folder is listed
 * (no stat), then THREADS threads take CHUNK names at a time and open each
 * as vorlin does (O_PATH, fstat, the open through /proc, one read of 256
 * bytes, two closes), writing a line for each; with TABLES 1, each thread
 * has a descriptor table of its own (unshare CLONE_FILES) and opens through
 * /proc/thread-self; with whole, each design is read to its end, 64 KiB at
 * a time, as the stitches are. No sorting, no decoding, no order. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char **names;
static size_t count, next;
static int chunk, tables, whole;
static pthread_mutex_t out_lock = PTHREAD_MUTEX_INITIALIZER;

static void *reader(void *unused) {
    (void)unused;
    if (tables && unshare(CLONE_FILES) != 0)
        return NULL;
    const char *proc = tables ? "/proc/thread-self/fd/%d" : "/proc/self/fd/%d";
    char lines[16384];
    for (;;) {
        size_t first = __atomic_fetch_add(&next, (size_t)chunk, __ATOMIC_RELAXED);
        if (first >= count)
            break;
        size_t used = 0;
        for (size_t i = first; i < first + (size_t)chunk && i < count; i++) {
            char path[64], header[256];
            struct stat st;
            int held = open(names[i], O_PATH), fd = -1;
            if (held >= 0 && fstat(held, &st) == 0 && S_ISREG(st.st_mode)) {
                snprintf(path, sizeof path, proc, held);
                fd = open(path, O_RDONLY | O_NOCTTY);
            }
            if (held >= 0)
                close(held);
            if (fd >= 0) {
                static __thread char block[65536];
                if (read(fd, header, 256) == 256 && used + 300 < sizeof lines)
                    used += (size_t)snprintf(lines + used, 300, "%.255s;\r\n", names[i]);
                while (whole && read(fd, block, sizeof block) > 0) {
                }
                close(fd);
            }
        }
        pthread_mutex_lock(&out_lock);
        (void)!write(1, lines, used);
        pthread_mutex_unlock(&out_lock);
    }
    return NULL;
}

int main(int argc, char *argv[]) {
    if (argc < 5 || chdir(argv[4]) != 0)
        return 2;
    whole = argc > 5 && strcmp(argv[5], "whole") == 0;
    int threads = atoi(argv[1]);
    chunk = atoi(argv[2]);
    tables = atoi(argv[3]);
    DIR *dir = opendir(".");
    size_t room = 1024;
    names = malloc(room * sizeof *names);
    for (struct dirent *d; dir && (d = readdir(dir)) != NULL;) {
        size_t n = strlen(d->d_name);
        if (n < 4 || strcasecmp(d->d_name + n - 4, ".dst") != 0 || d->d_name[0] == '.')
            continue;
        if (count == room)
            names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(d->d_name);
    }
    pthread_t t[256];
    for (int k = 0; k < threads && k < 256; k++)
        pthread_create(&t[k], NULL, reader, NULL);
    for (int k = 0; k < threads && k < 256; k++)
        pthread_join(t[k], NULL);
    return 0;
}
