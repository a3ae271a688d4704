/* SPDX-License-Identifier: MIT */
/* peak [-v] PROGRAM [ARG...]: the program's own peak resident memory, in
 * KiB: VmHWM, read from /proc while it is stopped at its exit under ptrace,
 * so neither what its parent held before the exec nor anything after
 * counts; with -v its peak address space (VmPeak, what ulimit -v limits).
 * Its standard output goes to /dev/null. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    const char *field = "VmHWM: %ld kB";
    if (argc > 1 && strcmp(argv[1], "-v") == 0) {
        field = "VmPeak: %ld kB";
        argv++;
        argc--;
    }
    if (argc < 2)
        return 2;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) /* at the exec */
        return 1;
    ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACEEXIT);
    ptrace(PTRACE_CONT, pid, 0, 0);
    for (;;) {
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            return 1;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
            break;
        ptrace(PTRACE_CONT, pid, 0, WSTOPSIG(status));
    }
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    long kib = -1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, field, &kib) == 1)
            break;
    if (f)
        fclose(f);
    ptrace(PTRACE_CONT, pid, 0, 0);
    waitpid(pid, &status, 0);
    if (kib < 0)
        return 1;
    printf("%ld\n", kib);
    return 0;
}
