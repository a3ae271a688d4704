#include "platform.h"

#include <windows.h>

// Others may read the file meanwhile, none may write it; an open fails while
// another program holds it open for writing.
os_file os_open(const char *path) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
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

void os_ignore_broken_pipe() {}
