// SPDX-License-Identifier: MIT
// Input: one flags byte, one argument-length byte, the argument, then the
// design file. Runs the command as it is built, over the memory platform, and
// checks what it wrote against the exit code.
#include "header_fields.h"
#include "platform_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int vorlin_main(int argc, char *argv[]);

static bool is_int(const char *&p, const char *end) {
    if (p < end && *p == '-')
        p++;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        p++;
    return p > digits && p - digits <= 10;
}

static bool skip(const char *&p, const char *end, const char *text) {
    size_t n = strlen(text);
    if ((size_t)(end - p) < n || memcmp(p, text, n) != 0)
        return false;
    p += n;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    uint8_t flags = data[0];
    size_t arg_len = data[1] + (flags & 0x40 ? 256 : 0);
    data += 2;
    size -= 2;
    if (arg_len > size)
        arg_len = size;
    char arg[600];
    memcpy(arg, data, arg_len);
    arg[arg_len] = '\0';
    data += arg_len;
    size -= arg_len;

    bool opens = !(flags & 0x80);
    memory_file = opens ? data : nullptr;
    memory_file_size = size;
    memory_out_size = 0;
    memory_writes = 0;
    memory_failing_write = flags & 7; // 6 and 7: no write fails
    // Short reads: the header in pieces of 1 to 256 bytes, read on until
    // it is whole; or a read that fails part-way, after which it is none.
    memory_read_most = flags & 0x10 ? (size_t)arg_len % 256 + 1 : 0;
    memory_read_fails = flags & 0x08 ? (size_t)arg_len % 256 : (size_t)-1;
    char program[] = "vorlin";
    char *argv[] = {program, arg, nullptr};
    int code = vorlin_main(flags & 0x20 ? 1 : 2, argv);

    const char *out = memory_out, *end = memory_out + memory_out_size;
    int want_code = 0, want_writes = 5;
    if (flags & 0x20 || arg[0] == '\0')
        want_code = 1, want_writes = 0;
    else if (!opens || size < 256 || memory_read_fails < 256)
        want_code = 2, want_writes = 0;
    else if (memory_failing_write >= 1 && memory_failing_write <= 5)
        want_code = 3, want_writes = memory_failing_write;
    if (code != want_code || memory_writes != want_writes)
        abort();
    if (code != 0)
        return 0;

    // NAME ";" W " x " H "mm;" N ";" CR LF
    std::string name(arg, strlen(arg) < 255 ? strlen(arg) : 255);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot, 4);
    name += ';';
    const char *p = out + name.size();
    if (memory_out_size < name.size() || memcmp(out, name.data(), name.size()) != 0)
        abort();
    if (!is_int(p, end) || !skip(p, end, " x ") || !is_int(p, end) || !skip(p, end, "mm;") ||
        !is_int(p, end) || !skip(p, end, ";\r\n") || p != end)
        abort();

    // The decoders on their own, with any key: finite, within the bounds
    // that five or seven bytes can spell, and stable across calls.
    const char key[3] = {(char)(arg_len ? arg[0] : 0), (char)(arg_len > 1 ? arg[1] : 0), 0};
    double a = DEKODUJ(key), b = DEKODUJ2(key);
    if (!(a > -240000 && a < 240000) || !(b > -240000000 && b < 240000000))
        abort();
    if (a != DEKODUJ(key) || b != DEKODUJ2(key))
        abort();
    return 0;
}
