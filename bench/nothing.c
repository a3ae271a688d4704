/* SPDX-License-Identifier: MIT */
/* A program that does nothing but exit, 0 when given an argument and 1
 * without one, as vorlin does (the recipes check that vorlin runs by its
 * exit 1 without an argument): in a catalogue recipe it leaves only the
 * cost of the recipe itself. x86-64 Linux only.
 * Build: cc -O2 -static -nostdlib -ffreestanding -fno-stack-protector */
__asm__(".globl _start\n"
        "_start:\n"
        "  xor %edi, %edi\n"
        "  cmpq $2, (%rsp)\n" /* argc */
        "  setl %dil\n"
        "  mov $231, %eax\n" /* exit_group */
        "  syscall\n");
