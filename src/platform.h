// SPDX-License-Identifier: MIT
// The few operating-system services the command uses.
#pragma once

#include <stdint.h>

// A file handle; -1 when the file could not be opened.
typedef intptr_t os_file;

// The name of a file as this platform opens it. bytes: the first argument
// cut to 255 bytes, as the command takes it. wide: on Windows, the UTF-16
// name that is both checked and opened: when the ANSI code page cannot hold
// the name (its bytes, best-fit mapped, may name another file or none), the
// argument's UTF-16 form, cut where the first 255 bytes of its ANSI form
// end; otherwise bytes converted, null when they cannot be. On POSIX, null.
struct os_name {
    const char *bytes;
    const wchar_t *wide;
};

// The name that the first argument, cut to 255 bytes as path, names.
os_name os_file_name(const char *path);

// Opens the file of that name (by wide on Windows) for reading only,
// never creating it. Only what can hold a design is opened: a device is
// refused without being opened.
os_file os_open(os_name name);

// One read of up to n bytes: the count delivered, which may be fewer than
// were there; 0 at the end of the file; -1 when the read failed, and
// os_error() then tells why.
int os_read(os_file f, void *buf, int n);

void os_close(os_file f);

// Writes n bytes to standard output, in one call when the output takes them
// whole; false when it fails.
bool os_write(const void *buf, int n);

// A failed write (a reader that has gone, a file-size limit) must show as a
// failed write, not kill the process.
void os_ignore_write_signals();

// What vorlin-catalogue needs besides.

// Writes n bytes to standard error; a failure is not reported.
void os_write_error(const void *buf, int n);

// Whether arg asks for the help in this platform's own way, besides
// --help and -h: "/?" on Windows.
bool os_asks_help(const char *arg);

// Makes the folder that argument k (bytes: its ANSI form on Windows) names
// the current one; false when it cannot.
bool os_enter_folder(int k, const char *bytes);

// On Windows, argument k as the command line holds it, in UTF-16; null
// where it cannot be had, and on POSIX.
const wchar_t *os_wide_argument(int k);

// On Windows, the name vorlin shows for the design whose path the folder
// holds as held, in UTF-16 as held is, into shown (512 units): the
// characters whose ANSI bytes vorlin shows, after the cut to 255 bytes and
// the display name's cut; a character whose bytes a cut splits shows as
// U+FFFD. Returns its length. On POSIX, where names are bytes, 0.
int os_shown_name(const wchar_t *held, wchar_t *shown);

// The own name of the folder given as folder (on Windows wide, its UTF-16
// form, where not null), once it has been entered (os_enter_folder): its
// last part as given where that is a name, else the current folder's, as
// a user names it ("designs" for "." in designs); a root as it is. Into
// name (room bytes), UTF-8 on Windows, the path's bytes on POSIX. False
// where it cannot be had.
bool os_folder_own_name(const char *folder, const wchar_t *wide, char *name, int room);

// What identifies a folder: its device and inode (on Windows, its
// volume's serial number and its file index).
struct os_identity {
    uint64_t volume, file;
};

// An entry of a folder. bytes: its path from the current folder, as a
// command line would hand it to vorlin (ANSI on Windows); leaf: where its
// own name starts in bytes. On Windows, wide: the path as the folder holds
// it, in UTF-16, and wide_leaf where its own name starts there; for a file,
// opens: the name that vorlin, handed bytes, would open, checked as os_open
// checks a name, null when it would open none. On POSIX, those are null
// and 0. The entry and what it points to live only while the call that
// hands it over runs.
struct os_entry {
    const char *bytes;
    const wchar_t *wide;
    const wchar_t *opens;
    int leaf;
    int wide_leaf;
    bool file;   // a regular file, or a link to one
    bool folder; // a folder itself, not a link to one
    bool hidden; // hidden from a listing by its attributes (Windows)
    // Neither a file nor a folder as far as the folder tells: a link, or an
    // entry whose type only the file itself tells; whoever opens it checks.
    bool untold;
};

enum os_listed {
    os_listed_whole,
    os_listed_part,      // an entry, or the rest, could not be read
    os_listed_not,       // the folder could not be read at all
    os_listed_looped,    // enter refused it: the folder was not read
    os_listed_no_memory, // nothing else was wrong
};

// Lists folder (null: the current folder), whose path is as in an entry.
// enter is asked first, with the folder's identity, whether to read it at
// all; then each is called for every entry but "." and "..". Both get
// context. folder is read before enter is asked, so each may move what it
// points to. Without folders, an entry whose type the folder does not tell
// is left untold rather than asked: nobody needs to know which are folders.
os_listed os_list(const os_entry *folder, bool folders, void *context,
                  bool (*enter)(void *context, const os_identity &folder),
                  void (*each)(void *context, const os_entry &entry));

// Why os_open_listed opened nothing.
enum os_refusal {
    os_refused_not_file, // nothing, or no regular file, is in the name's place
    os_refused_unopened, // a file that could not be opened
    os_refused_short,    // no descriptor was free: another may soon be closed
};

// Opens a listed design as os_open opens a name, the name being bytes cut
// to 255 bytes and opens of its entry, but only a regular file: whatever
// else is in the name's place when it is opened is closed unread. Any
// thread may call it; -1 and why when it opens nothing. size: the file's
// size as it is opened, from what the open asks of the file anyway.
os_file os_open_listed(os_name name, os_refusal *why, long long *size);

// The system's code for why this thread's last call failed (a read, an
// enter, a listing), and its words for a code, for a message (on any
// thread, which must not call it again while it uses them).
int os_error();
const char *os_error_text(int code);

// Whether path, its links followed, is something that is no design: a
// folder, a FIFO, a device. False for a regular file, and for a path that
// cannot be followed (a link to nothing): a design that cannot be opened.
bool os_no_design(const char *path);

// Called first by each thread that reads designs: on Linux, the thread
// takes a descriptor table of its own, so that its opens and closes do not
// wait for the others' on the one lock of a shared table.
void os_reader_begins();

// Nanoseconds: since some fixed time, and of this thread's own running.
long long os_now();
long long os_thread_time();

// Back to the file's first byte; false when it cannot.
bool os_rewind(os_file f);

// How many threads can read at once: the cores that this process may use.
int os_cores();

// Starts a thread that runs work(context); false when it cannot.
bool os_start(void (*work)(void *context), void *context);

// A counting semaphore: each os_post lets one os_pend return, before or
// after it is called. os_semaphore_new gives null when it cannot make one.
typedef struct os_semaphore_kept *os_semaphore;
os_semaphore os_semaphore_new();
void os_post(os_semaphore s);
void os_pend(os_semaphore s);
void os_semaphore_free(os_semaphore s);

// A millisecond or so, for a wait that nothing can signal.
void os_nap();

// Ends the process at once, whichever thread calls it, with nothing
// flushed.
[[noreturn]] void os_exit(int code);

// What vorlin-thumbnailer needs besides; it is built for Linux alone.

// Opens a new file under a temporary name in the folder of path, for
// writing, with the permissions a new file gets there; -1 when it cannot.
// One at a time: until it is put in place or discarded, a signal that ends
// the process (SIGHUP, SIGINT, SIGTERM) removes it first.
os_file os_create_beside(const char *path);

// Writes all n bytes to f; false when it cannot.
bool os_write_to(os_file f, const void *buf, int n);

// Closes f and gives it path's name in one step, replacing what was there;
// false, and f removed, when that fails.
bool os_put_in_place(os_file f, const char *path);

// Closes f and removes it.
void os_discard(os_file f);
