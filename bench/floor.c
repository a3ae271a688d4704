/* SPDX-License-Identifier: MIT */
/* The floor of one run: the same system calls as vorlin, made directly, with
 * no C library at all; a run can cost no less than this. x86-64 Linux only.
 * Build: cc -O2 -static -nostdlib -ffreestanding -fno-stack-protector */
#define SYS_read 0
#define SYS_write 1
#define SYS_open 2
#define SYS_close 3
#define SYS_fstat 5
#define SYS_rt_sigaction 13
#define SYS_fcntl 72
#define SYS_exit_group 231

static long sys3(long n, long a, long b, long c) {
    long r;
    __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return r;
}

static long sys4(long n, long a, long b, long c, long d) {
    long r;
    register long r10 __asm__("r10") = d;
    __asm__ volatile("syscall"
                     : "=a"(r)
                     : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10)
                     : "rcx", "r11", "memory");
    return r;
}

/* An O_PATH open, fstat, the open through /proc/self/fd, close and fcntl,
 * as vorlin opens a design; no checks. */
static int sys_open(const char *path) {
    long st[18]; /* struct stat is 144 bytes on x86-64 */
    int held = (int)sys3(SYS_open, (long)path, 010000000, 0); /* O_PATH */
    sys3(SYS_fstat, held, (long)st, 0);
    char proc[] = "/proc/self/fd/0";
    proc[14] = (char)('0' + held % 10);                         /* 3 in practice */
    int fd = (int)sys3(SYS_open, (long)proc, 00400 | 04000, 0); /* O_NOCTTY | O_NONBLOCK */
    sys3(SYS_close, held, 0, 0);
    if (fd >= 0)
        sys3(SYS_fcntl, fd, 4, 0); /* F_SETFL: clears O_NONBLOCK, as vorlin does */
    return fd;
}
static long sys_read(int fd, void *buf, long n) {
    return sys3(SYS_read, fd, (long)buf, n);
}
static void sys_close(int fd) {
    sys3(SYS_close, fd, 0, 0);
}
static void sys_ignore_sigpipe(void) {
    long act[4] = {1 /* SIG_IGN */, 0, 0, 0};
    sys4(SYS_rt_sigaction, 13 /* SIGPIPE */, (long)act, 0, 8);
    sys4(SYS_rt_sigaction, 25 /* SIGXFSZ */, (long)act, 0, 8);
}
static void sys_write(const void *buf, long n) {
    sys3(SYS_write, 1, (long)buf, n);
}

#include "summary.h"

__attribute__((used)) static void start(long *sp) {
    sys3(SYS_exit_group, summarise((int)sp[0], (char **)(sp + 1)), 0, 0);
}

__asm__(".globl _start\n"
        "_start:\n"
        "  xor %rbp, %rbp\n"
        "  mov %rsp, %rdi\n"
        "  and $-16, %rsp\n"
        "  call start\n");
