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
static wchar_t utf16_path[256];

// The argument in UTF-16, cut to 255 code units (254 where the 255th would
// split a surrogate pair), when its ANSI form is not the same text: the
// code page could not hold the name, and the ANSI bytes, best-fit mapped,
// may name another file or none. Null when the ANSI name is the name.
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
    int k = 0;
    while (k < 255 && wide[k] != 0) {
        utf16_path[k] = wide[k];
        k++;
    }
    if (k == 255 && IS_HIGH_SURROGATE(wide[254]))
        k--;
    utf16_path[k] = 0;
    return utf16_path;
}

// Others may read the file meanwhile, none may write or delete it; an open
// fails while another program holds it open for writing or deleting. Only a
// disk file is read: a device (AUX, COM1, CON) or a pipe would block the one
// read for good.
os_file os_open(const char *path) {
    const wchar_t *wide = unheld_name();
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
