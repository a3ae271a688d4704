/* SPDX-License-Identifier: MIT */
/* thumbnails RUNS COMMAND... [-- COMMAND...]...: runs each command (its
 * words up to the next "--") in turn, RUNS rounds, interleaved so that
 * drift in the machine hits all alike, with its standard streams on
 * /dev/null. Prints each one's median wall time of a run, from spawn to
 * exit, in microseconds, and fails if any run fails. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    int runs = atoi(argv[1]);
    char **commands[16];
    int n = 0;
    commands[n++] = argv + 2;
    for (int i = 2; i < argc && n < 16; i++)
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            commands[n++] = argv + i + 1;
        }
    double *t = malloc(sizeof(double) * (size_t)(runs * n));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    for (int r = 0; r < runs; r++) {
        for (int q = 0; q < n; q++) {
            int p = (q + r) % n;
            struct timespec a, b;
            pid_t pid;
            int status;
            clock_gettime(CLOCK_MONOTONIC, &a);
            if (posix_spawn(&pid, commands[p][0], &fa, NULL, commands[p], environ) != 0 ||
                waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "thumbnails: %s failed\n", commands[p][0]);
                return 1;
            }
            clock_gettime(CLOCK_MONOTONIC, &b);
            t[p * runs + r] = (b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3;
        }
    }
    for (int p = 0; p < n; p++) {
        qsort(t + p * runs, (size_t)runs, sizeof(double), cmp);
        printf("%.1f\n", t[p * runs + runs / 2]);
    }
    return 0;
}
