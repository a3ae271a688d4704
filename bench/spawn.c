/* SPDX-License-Identifier: MIT */
/* spawn RUNS PROG FILE [PROG FILE]...: runs each PROG FILE in turn, RUNS
 * rounds, interleaved so that drift in the machine hits all alike, with
 * standard output on /dev/null. Prints each one's median wall time of a run,
 * from spawn to exit, in microseconds. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static int cmp(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 4)
        return 2;
    int runs = atoi(argv[1]);
    char *progs[16][3];
    int n = 0;
    for (int i = 2; i + 1 < argc && n < 16; i += 2, n++) {
        progs[n][0] = argv[i];
        progs[n][1] = argv[i + 1];
        progs[n][2] = NULL;
    }
    double *t = malloc(sizeof(double) * (size_t)(runs * n));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    for (int r = 0; r < runs; r++) {
        for (int q = 0; q < n; q++) {
            int p = (q + r) % n; /* no one is always first after the driver's own work */
            struct timespec a, b;
            pid_t pid;
            int status;
            clock_gettime(CLOCK_MONOTONIC, &a);
            if (posix_spawn(&pid, progs[p][0], &fa, NULL, progs[p], environ) != 0)
                return 3;
            waitpid(pid, &status, 0);
            clock_gettime(CLOCK_MONOTONIC, &b);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return 4;
            t[p * runs + r] = (b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3;
        }
    }
    for (int p = 0; p < n; p++) {
        qsort(t + p * runs, (size_t)runs, sizeof(double), cmp);
        printf("%s %s %.1f\n", progs[p][0], progs[p][1], t[p * runs + runs / 2]);
    }
    return 0;
}
