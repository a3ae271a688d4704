// SPDX-License-Identifier: MIT
#include "platform.h"

#include <windows.h>

// msvcrt's command-line parser, the one that made the ANSI argv: called for
// UTF-16 it splits the command line by the same rules, globbing included.
struct startup_info {
    int new_mode;
};
extern "C" int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int glob,
                                      startup_info *info);
extern "C" int _dowildcard;

// Code unit by code unit: lstrcmpW compares linguistically and can call two
// different names equal.
static bool same_text(const wchar_t *a, const wchar_t *b) {
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Any argument fits: a command line holds at most 32767 characters.
static wchar_t ansi_as_utf16[32768];
static wchar_t full_path[32768];
// 255 ANSI bytes hold at most 255 characters, each one or two code units.
static wchar_t utf16_path[512];

// The argument in UTF-16 when its ANSI form is not the same text: the code
// page could not hold the name, and the ANSI bytes, best-fit mapped, may
// name another file or none. It is cut where the first 255 bytes of its ANSI
// form end, as the ANSI name is, and a character that the cut would split is
// dropped whole. Null when the ANSI name is the name.
static const wchar_t *unheld_name() {
    int argc = 0;
    wchar_t **argv = NULL, **env = NULL;
    startup_info info = {0};
    if (__wgetmainargs(&argc, &argv, &env, _dowildcard, &info) < 0 || argc < 2 || __argc < 2)
        return NULL;
    const wchar_t *wide = argv[1];
    int n = MultiByteToWideChar(CP_ACP, 0, __argv[1], -1, ansi_as_utf16, 32768);
    if (n > 0 && same_text(ansi_as_utf16, wide))
        return NULL;
    int k = 0, bytes = 0;
    while (wide[k] != 0) {
        int units = IS_HIGH_SURROGATE(wide[k]) && IS_LOW_SURROGATE(wide[k + 1]) ? 2 : 1;
        char ansi[16];
        int size = WideCharToMultiByte(CP_ACP, 0, wide + k, units, ansi, sizeof ansi, NULL, NULL);
        bytes += size > 0 ? size : 1;
        if (bytes > 255)
            break;
        for (int u = 0; u < units; u++, k++)
            utf16_path[k] = wide[k];
    }
    utf16_path[k] = 0;
    return utf16_path;
}

os_name os_file_name(const char *path) {
    return {path, unheld_name()};
}

// A DOS device name (AUX, COM1, CON, NUL, in any folder, with any
// extension) names the device, and opening a port raises its DTR and RTS
// lines, which can reset the machine on the other end; a pipe's server sees
// a client come. Windows maps such a name, and any name of a device, into
// the device namespace \\.\, so the full path tells without opening it. A
// drive's files may be named through that namespace too (\\.\C:\x.dst).
static bool names_device(const wchar_t *name) {
    DWORD n = GetFullPathNameW(name, 32768, full_path, NULL);
    const wchar_t *p = full_path;
    if (n == 0 || n >= 32768 || !(p[0] == '\\' && p[1] == '\\' && p[2] == '.' && p[3] == '\\'))
        return false;
    return !(((p[4] | 0x20) >= 'a' && (p[4] | 0x20) <= 'z') && p[5] == ':' && p[6] == '\\' &&
             p[7] != 0);
}

// Others may read the file meanwhile, none may write or delete it; an open
// fails while another program holds it open for writing or deleting. Only a
// disk file is read: a device (AUX, COM1, CON) or a pipe would block the one
// read for good. A device name is refused before the open, the handle's type
// after it.
os_file os_open(os_name name) {
    const char *path = name.bytes;
    const wchar_t *wide = name.wide;
    if (!wide && MultiByteToWideChar(CP_ACP, 0, path, -1, ansi_as_utf16, 32768) <= 0)
        return -1;
    if (names_device(wide ? wide : ansi_as_utf16))
        return -1;
    HANDLE h = wide ? CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL)
                    : CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    return (os_file)h;
}

int os_read(os_file f, void *buf, int n) {
    DWORD got = 0;
    if (!ReadFile((HANDLE)f, buf, (DWORD)n, &got, NULL))
        return 0;
    return (int)got;
}

void os_close(os_file f) {
    CloseHandle((HANDLE)f);
}

// WriteFile on the raw handle: no text-mode translation of the CR LF.
bool os_write(const void *buf, int n) {
    DWORD put = 0;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return WriteFile(out, buf, (DWORD)n, &put, NULL) && put == (DWORD)n;
}

void os_ignore_write_signals() {}
