# SPDX-License-Identifier: MIT
# 32-bit x86 Linux at Debian's i386 baseline (i686, no SSE), from Debian's
# cross compiler. Foreign programs run only under qemu-user: there is no
# binfmt_misc. The pentium2 model traps every SSE instruction (qemu's
# pentium3 and later would run them and hide one).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -cpu pentium2)
