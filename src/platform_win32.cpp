// SPDX-License-Identifier: MIT
#include "platform.h"

#include "report_line.h"

#include <process.h>
#include <stdlib.h>
#include <string.h>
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

// The arguments as the command line holds them, in UTF-16; null when they
// cannot be had.
static wchar_t **wide_arguments(int *argc) {
    wchar_t **argv = NULL, **env = NULL;
    startup_info info = {0};
    if (__wgetmainargs(argc, &argv, &env, _dowildcard, &info) < 0)
        return NULL;
    return argv;
}

// A name in UTF-16 when its ANSI form (ansi) is not the same text: the
// code page could not hold the name, and the ANSI bytes, best-fit mapped,
// may name another file or none. It is cut where the first 255 bytes of its
// ANSI form end, as the ANSI name is, and a character that the cut would
// split is dropped whole. Null when the ANSI name is the name.
static const wchar_t *unheld_name(const char *ansi, const wchar_t *wide) {
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, ansi_as_utf16, 32768);
    if (n > 0 && same_text(ansi_as_utf16, wide))
        return NULL;
    int k = 0, bytes = 0;
    while (wide[k] != 0) {
        int units = IS_HIGH_SURROGATE(wide[k]) && IS_LOW_SURROGATE(wide[k + 1]) ? 2 : 1;
        char in_ansi[16];
        int size =
            WideCharToMultiByte(CP_ACP, 0, wide + k, units, in_ansi, sizeof in_ansi, NULL, NULL);
        bytes += size > 0 ? size : 1;
        if (bytes > 255)
            break;
        for (int u = 0; u < units; u++, k++)
            utf16_path[k] = wide[k];
    }
    utf16_path[k] = 0;
    return utf16_path;
}

// The ANSI name in UTF-16, as CreateFileA would convert it: a lead byte that
// the 255-byte cut left without its trail byte is dropped. Null when the
// bytes cannot be converted.
static const wchar_t *ansi_name(const char *path) {
    int n = 0;
    while (path[n] != '\0') {
        if (IsDBCSLeadByte((BYTE)path[n]) && path[n + 1] == '\0')
            break;
        n += IsDBCSLeadByte((BYTE)path[n]) ? 2 : 1;
    }
    int units = n == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, path, n, ansi_as_utf16, 32767);
    if (n > 0 && units == 0)
        return NULL;
    ansi_as_utf16[units] = 0;
    return ansi_as_utf16;
}

// The name that vorlin, handed ansi (cut to 255 bytes as path), opens:
// wide is the argument's UTF-16 form.
static const wchar_t *name_to_open(const char *ansi, const char *path, const wchar_t *wide) {
    const wchar_t *unheld = wide ? unheld_name(ansi, wide) : NULL;
    return unheld ? unheld : ansi_name(path);
}

os_name os_file_name(const char *path) {
    int argc = 0;
    wchar_t **argv = wide_arguments(&argc);
    bool wide = argv && argc >= 2 && __argc >= 2;
    return {path, name_to_open(wide ? __argv[1] : path, path, wide ? argv[1] : NULL)};
}

static bool is_slash(wchar_t c) {
    return c == '\\' || c == '/';
}

// The length of a device-namespace prefix, \\.\, \\?\ or \??\ with either
// slash, or 0.
static int namespace_prefix(const wchar_t *p) {
    if (!is_slash(p[0]) || !is_slash(p[3]))
        return 0;
    bool dos = is_slash(p[1]) && (p[2] == '.' || p[2] == '?');
    bool nt = p[1] == '?' && p[2] == '?';
    return dos || nt ? 4 : 0;
}

static bool is_letter(wchar_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// What follows the prefix names a file on a drive (C:\x.dst) or a share
// (UNC\server\share\x.dst), not a device, a pipe or a volume. With root,
// a drive's root folder (C:\) counts too; the volume itself (C:) never
// does: opened, it is the raw disk.
static bool names_disk_file(const wchar_t *r, bool root) {
    bool drive = is_letter(r[0]) && r[1] == ':' && is_slash(r[2]) && (r[3] != 0 || root);
    bool share = (r[0] | 0x20) == 'u' && (r[1] | 0x20) == 'n' && (r[2] | 0x20) == 'c' &&
                 is_slash(r[3]) && r[4] != 0;
    return drive || share;
}

static bool in_device_namespace(const wchar_t *name, bool root) {
    int k = namespace_prefix(name);
    return k > 0 && !names_disk_file(name + k, root);
}

// A DOS device name (AUX, COM1, CON, NUL, in any folder, with any
// extension) names the device, and opening a port raises its DTR and RTS
// lines, which can reset the machine on the other end; a pipe's server sees
// a client come. A name in the device namespace (\\?\COM1, \??\pipe\x,
// \\?\GLOBALROOT\...) is opened as it stands, and Windows maps any other
// name of a device into \\.\, so the name and its full path together tell
// without opening it. A drive's or a share's files may be named through the
// namespace too (\\.\C:\x.dst, \\?\UNC\server\share\x.dst), and with root
// a drive's root folder (\\?\C:\).
static bool names_device(const wchar_t *name, bool root = false) {
    if (in_device_namespace(name, root))
        return true;
    DWORD n = GetFullPathNameW(name, 32768, full_path, NULL);
    return n == 0 || n >= 32768 || in_device_namespace(full_path, root);
}

// Others may read the file meanwhile, none may write or delete it; an open
// fails while another program holds it open for writing or deleting. Only a
// disk file is read: a device (AUX, COM1, CON) or a pipe would block the one
// read for good. The name that was checked is the name that is opened; the
// handle's type is checked after the open all the same.
static os_file open_disk_file(const wchar_t *name, os_refusal *why) {
    HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *why = error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES
                   ? os_refused_short
               : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? os_refused_not_file
                   : os_refused_unopened;
    } else if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        *why = os_refused_not_file;
    }
    return (os_file)h;
}

os_file os_open(os_name name) {
    os_refusal why;
    if (!name.wide || names_device(name.wide))
        return -1;
    return open_disk_file(name.wide, &why);
}

// The name was checked as it was listed. Without FILE_FLAG_BACKUP_SEMANTICS
// no folder opens, so a disk handle is a file's. Out of handles or of the
// kernel's memory, the open may work once another reader closes its file.
os_file os_open_listed(os_name name, os_refusal *why, long long *size) {
    *why = os_refused_unopened;
    if (!name.wide)
        return -1;
    os_file f = open_disk_file(name.wide, why);
    BY_HANDLE_FILE_INFORMATION info;
    if (f != -1 && !GetFileInformationByHandle((HANDLE)f, &info)) {
        CloseHandle((HANDLE)f);
        return -1;
    }
    if (f != -1)
        *size = (long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    return f;
}

int os_error() {
    return (int)GetLastError();
}

// Called by one thread at a time: the catalogue's messages are the main
// thread's.
const char *os_error_text(int code) {
    static char words[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                             (DWORD)code, 0, words, sizeof words, NULL);
    while (n > 0 && (words[n - 1] == '\r' || words[n - 1] == '\n' || words[n - 1] == ' ' ||
                     words[n - 1] == '.'))
        n--;
    if (n == 0)
        *append_int(append(words, "error "), code) = '\0';
    else
        words[n] = '\0';
    return words;
}

// The listing tells every entry's type.
bool os_no_design(const char *) {
    return false;
}

// One table of handles serves the process.
void os_reader_begins() {}

long long os_now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return ((long long)t.dwHighDateTime << 32 | t.dwLowDateTime) * 100;
}

// Windows counts a thread's time in the scheduler's ticks, too coarse for
// a chunk's reads: they are taken as never waiting.
long long os_thread_time() {
    return os_now();
}

bool os_rewind(os_file f) {
    return SetFilePointer((HANDLE)f, 0, NULL, FILE_BEGIN) == 0;
}

int os_read(os_file f, void *buf, int n) {
    DWORD got = 0;
    if (!ReadFile((HANDLE)f, buf, (DWORD)n, &got, NULL))
        return -1;
    return (int)got;
}

void os_close(os_file f) {
    CloseHandle((HANDLE)f);
}

// WriteFile on the raw handle: no text-mode translation of the CR LF. A pipe
// that another program set to PIPE_NOWAIT takes what fits and reports the
// rest unwritten, or nothing written at all; the rest goes when there is
// room, looked for at the scheduler's tick rather than in a busy loop.
bool os_write(const void *buf, int n) {
    const char *p = (const char *)buf;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(out, p, (DWORD)n, &put, NULL))
            return false;
        if (put == 0)
            Sleep(1);
        p += put;
        n -= (int)put;
    }
    return true;
}

void os_ignore_write_signals() {}

void os_write_error(const void *buf, int n) {
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf, (DWORD)n, &put, NULL);
}

const wchar_t *os_wide_argument(int k) {
    int argc = 0;
    wchar_t **argv = wide_arguments(&argc);
    return argv && k < argc ? argv[k] : NULL;
}

// The ANSI path is held's characters converted one by one, as the listing
// converts them; vorlin cuts it to 255 bytes and drops the first dot and up
// to three bytes after it (display_name), whatever characters they end.
int os_shown_name(const wchar_t *held, wchar_t *shown) {
    char ansi[256 + 16];
    int starts[256 + 16]; // the unit of held where each byte's character starts
    int bytes = 0;
    for (int k = 0; held[k] != 0 && bytes < 256;) {
        int units = IS_HIGH_SURROGATE(held[k]) && IS_LOW_SURROGATE(held[k + 1]) ? 2 : 1;
        int size = WideCharToMultiByte(CP_ACP, 0, held + k, units, ansi + bytes, 16, NULL, NULL);
        if (size <= 0) {
            ansi[bytes] = '?';
            size = 1;
        }
        for (int b = 0; b < size; b++)
            starts[bytes + b] = k;
        bytes += size;
        k += units;
    }
    int length = bytes < 255 ? bytes : 255;
    int dot = 0;
    while (dot < length && ansi[dot] != '.')
        dot++;
    int after = dot + 4 < length ? dot + 4 : length;
    int n = 0;
    for (int b = 0; b < bytes;) {
        int k = starts[b], end = b;
        bool all = true, any = false;
        for (; end < bytes && starts[end] == k; end++) {
            bool kept = end < length && (end < dot || end >= after);
            all = all && kept;
            any = any || kept;
        }
        if (all) {
            int units = IS_HIGH_SURROGATE(held[k]) && IS_LOW_SURROGATE(held[k + 1]) ? 2 : 1;
            for (int u = 0; u < units; u++)
                shown[n++] = held[k + u];
        } else if (any) {
            shown[n++] = 0xfffd;
        }
        b = end;
    }
    shown[n] = 0;
    return n;
}

// Changing into a device opens it, as a folder: COM1 is refused first. A
// drive's root is a folder in any of its spellings (C:\, \\?\C:\); the
// volume (\\?\C:) is not.
bool os_asks_help(const char *arg) {
    return strcmp(arg, "/?") == 0;
}

// The system's message, in the language of its messages, less the full
// stop and line end that end it.
bool os_enter_folder(int k, const char *bytes) {
    int argc = 0;
    wchar_t **argv = wide_arguments(&argc);
    const wchar_t *folder = argv && k < argc ? argv[k] : ansi_name(bytes);
    if (folder && names_device(folder, true)) {
        SetLastError(ERROR_DIRECTORY); // a device is no folder
        return false;
    }
    return folder && SetCurrentDirectoryW(folder);
}

// A path in UTF-16 as the folder holds it, its ANSI form, and a pattern.
static wchar_t entry_wide[32768];
static char entry_bytes[65536];
static wchar_t pattern[32768];

static int copy_wide(wchar_t *to, int at, const wchar_t *from, int room) {
    while (*from != 0 && at < room - 1)
        to[at++] = *from++;
    to[at] = 0;
    return *from == 0 ? at : -1;
}

static bool out_of_memory(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY;
}

// The folder's volume serial number and file index; the current folder
// may be a drive's root in the device namespace (\\?\C:\). Where they
// cannot be had (a folder whose name is a device's, which is not opened; a
// file system that numbers no files), the identity is one that no other
// folder has: such a folder is never taken for one it is inside.
static os_identity identity_of(const wchar_t *path) {
    static uint64_t unknown;
    os_identity id = {~(uint64_t)0, unknown++};
    if (names_device(path, true))
        return id;
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info) && (info.nFileIndexHigh | info.nFileIndexLow) != 0)
        id = {info.dwVolumeSerialNumber, (uint64_t)info.nFileIndexHigh << 32 | info.nFileIndexLow};
    CloseHandle(h);
    return id;
}

// A folder that is a reparse point (a junction, a symbolic link, a mount
// point) may lead anywhere, back up included: it is not entered. Hidden
// and System entries are left out as cmd's for and Explorer leave them
// out: a drive's root holds $RECYCLE.BIN and System Volume Information.
os_listed os_list(const os_entry *folder, bool, void *context,

                  bool (*enter)(void *context, const os_identity &folder),
                  void (*each)(void *context, const os_entry &entry)) {
    int wide_prefix = 0, byte_prefix = 0;
    if (folder) {
        wide_prefix = copy_wide(entry_wide, 0, folder->wide, 32767);
        byte_prefix = (int)strlen(folder->bytes);
        if (wide_prefix < 0 || byte_prefix > 65533) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return os_listed_not;
        }
        CopyMemory(entry_bytes, folder->bytes, byte_prefix);
        entry_bytes[byte_prefix++] = '\\';
    }
    if (!enter(context, identity_of(folder ? entry_wide : L".")))
        return os_listed_looped;
    if (folder)
        entry_wide[wide_prefix++] = '\\';
    CopyMemory(pattern, entry_wide, wide_prefix * sizeof *pattern);
    pattern[wide_prefix] = '*';
    pattern[wide_prefix + 1] = 0;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? os_listed_whole
               : out_of_memory(error)        ? os_listed_no_memory
                                             : os_listed_not;
    }
    os_listed listed = os_listed_whole;
    DWORD why = 0; // for os_error, where an entry could not be read
    do {
        const wchar_t *leaf = found.cFileName;
        if (leaf[0] == '.' && (leaf[1] == 0 || (leaf[1] == '.' && leaf[2] == 0)))
            continue;
        int n = copy_wide(entry_wide, wide_prefix, leaf, 32768);
        int size = WideCharToMultiByte(CP_ACP, 0, leaf, -1, entry_bytes + byte_prefix,
                                       65536 - byte_prefix, NULL, NULL);
        if (n < 0 || size == 0) {
            why = n < 0 ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
            listed = os_listed_part;
            continue;
        }
        DWORD attributes = found.dwFileAttributes;
        bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        os_entry e = {entry_bytes,
                      entry_wide,
                      NULL,
                      byte_prefix,
                      wide_prefix,
                      !is_folder,
                      is_folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0,
                      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0,
                      false};
        if (e.file) {
            char path[256];
            take_argument(entry_bytes, path);
            e.opens = name_to_open(entry_bytes, path, entry_wide);
            if (e.opens && names_device(e.opens))
                e.opens = NULL;
        }
        each(context, e);
    } while (FindNextFileW(h, &found));
    DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES && listed == os_listed_whole) {
        listed = out_of_memory(error) ? os_listed_no_memory : os_listed_part;
        why = error;
    }
    FindClose(h);
    SetLastError(why);
    return listed;
}

int os_cores() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            n++;
    return n > 0 ? n : 1;
}

struct started {
    void (*work)(void *);
    void *context;
};

static unsigned __stdcall run(void *start) {
    started s = *(started *)start;
    free(start);
    s.work(s.context);
    return 0;
}

bool os_start(void (*work)(void *context), void *context) {
    started *s = (started *)malloc(sizeof *s);
    if (!s)
        return false;
    *s = {work, context};
    uintptr_t thread = _beginthreadex(NULL, 0, run, s, 0, NULL);
    if (thread == 0) {
        free(s);
        return false;
    }
    CloseHandle((HANDLE)thread);
    return true;
}

// Each ReleaseSemaphore and each wait is a trip into the kernel (under wine,
// to its server and back), and most posts find nobody waiting and most
// pends a count to take: the count is kept here, and the kernel's
// semaphore only hands a post to a thread that waits.
struct os_semaphore_kept {
    LONG count; // posts not yet taken, less the threads waiting
    HANDLE wake;
};

os_semaphore os_semaphore_new() {
    os_semaphore s = (os_semaphore)malloc(sizeof *s);
    if (!s)
        return NULL;
    s->count = 0;
    s->wake = CreateSemaphoreW(NULL, 0, 0x7fffffff, NULL);
    if (!s->wake) {
        free(s);
        return NULL;
    }
    return s;
}

void os_post(os_semaphore s) {
    if (InterlockedIncrement(&s->count) <= 0)
        ReleaseSemaphore(s->wake, 1, NULL);
}

void os_semaphore_free(os_semaphore s) {
    CloseHandle(s->wake);
    free(s);
}

void os_pend(os_semaphore s) {
    if (InterlockedDecrement(&s->count) < 0)
        WaitForSingleObject(s->wake, INFINITE);
}

void os_nap() {
    Sleep(1);
}

// ExitProcess ends the other threads wherever they are, then detaches the
// DLLs, the C library's among them, whose clean-up can wait for a lock
// that one of those threads held: the process is ended whole instead.
void os_exit(int code) {
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    ExitProcess((UINT)code);
}

static bool separates(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool os_folder_own_name(const char *folder, const wchar_t *wide, char *name, int room) {
    // As the user named it, where the last part is a name: the folder may
    // be a junction. Otherwise the current folder's, which it now is; a
    // drive's root as it is (C:\).
    static wchar_t full[32768];
    if (!wide && strcmp(folder, ".") != 0)
        return false;
    const wchar_t *given = wide ? wide : L".";
    size_t end = 0;
    while (given[end] != 0)
        end++;
    while (end > 0 && separates(given[end - 1]))
        end--;
    size_t start = end;
    while (start > 0 && !separates(given[start - 1]) && given[start - 1] != L':')
        start--;
    size_t n = end - start;
    const wchar_t *own = given + start;
    if (n == 0 || (n == 1 && own[0] == L'.') || (n == 2 && own[0] == L'.' && own[1] == L'.')) {
        DWORD size = GetFullPathNameW(L".", 32768, full, NULL);
        if (size == 0 || size >= 32768)
            return false;
        end = size;
        while (end > 3 && separates(full[end - 1]))
            end--;
        start = end;
        while (start > 0 && !separates(full[start - 1]))
            start--;
        own = start == end ? full : full + start;
        n = start == end ? end : end - start;
    }
    int bytes = WideCharToMultiByte(CP_UTF8, 0, own, (int)n, name, room - 1, NULL, NULL);
    if (bytes <= 0 && n > 0)
        return false;
    name[bytes] = '\0';
    return true;
}
