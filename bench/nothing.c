/* SPDX-License-Identifier: MIT */
/* A program that does nothing at all and exits 0: in a catalogue recipe it
 * leaves only the cost of the recipe itself. x86-64 Linux only.
 * Build: cc -O2 -static -nostdlib -ffreestanding -fno-stack-protector */
__asm__(".globl _start\n"
        "_start:\n"
        "  mov $231, %eax\n" /* exit_group */
        "  xor %edi, %edi\n"
        "  syscall\n");
