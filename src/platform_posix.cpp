// SPDX-License-Identifier: MIT
#include "platform.h"

#include "report_line.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// A name is its bytes.
os_name os_file_name(const char *path) {
    return {path, nullptr};
}

// A design is a regular file, or a FIFO or pipe that carries one.
static bool is_design(const struct stat &st) {
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

// A catalogue waits on nothing: a FIFO in a listed name's place is not read.
static bool is_listed_design(const struct stat &st) {
    return S_ISREG(st.st_mode);
}

// O_NONBLOCK so that a FIFO with no writer opens at once (its read then
// meets end of file) instead of waiting for a writer for good; cleared
// again so that the one read of a pipe waits for data as before. It is the
// only file status flag opened with, so setting none clears just it. A file
// under a conflicting lease (Samba's oplocks, an NFS server's delegations)
// fails a non-blocking open with EWOULDBLOCK, where a blocking one waits for
// the holder to let go. No O_CLOEXEC: the program runs nothing, and musl
// would spend a system call on it.
static int open_for_reading(const char *path, int flags) {
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0 && errno == EWOULDBLOCK)
        fd = open(path, O_RDONLY | O_NOCTTY | flags);
    return fd;
}

// The folder of descriptors and fd's digits.
static void fd_path(char *to, const char *fds, int fd) {
    *append_int(append(to, fds), fd) = '\0';
}

// Why the last call on path failed, as os_open_listed tells it. A link
// in the name's place whose target cannot be reached (it names nothing,
// loops, or passes through a file) is a design that cannot be opened, as
// one whose target is too long or may not be searched is: each is named,
// as vorlin exits 2 on each.
static os_refusal refusal(const char *path) {
    if (errno == EMFILE || errno == ENFILE)
        return os_refused_short;
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
        struct stat st;
        return lstat(path, &st) == 0 && S_ISLNK(st.st_mode) ? os_refused_unopened
                                                            : os_refused_not_file;
    }
    return os_refused_unopened;
}

// Without /proc: the name's file is checked before the open, the handle
// after it, in case another file was put in the name's place meanwhile. A
// name that is no link is opened without following one, so what can still
// be put there is a device node itself, which only its maker's privilege
// makes and a file system mounted nodev never opens.
template <bool (*accept)(const struct stat &)>
static int open_by_name(const char *path, os_refusal *why, long long *size) {
    struct stat st;
    if (stat(path, &st) != 0) {
        *why = refusal(path);
        return -1;
    }
    if (!accept(st)) {
        *why = os_refused_not_file;
        return -1;
    }
    int no_link = lstat(path, &st) == 0 && !S_ISLNK(st.st_mode) ? O_NOFOLLOW : 0;
    int fd = open_for_reading(path, no_link);
    if (fd < 0) {
        *why = refusal(path);
    } else if (fstat(fd, &st) != 0 || !accept(st)) {
        close(fd);
        fd = -1;
        *why = os_refused_not_file;
    } else {
        *size = (long long)st.st_size;
    }
    return fd;
}

// Where this thread's descriptors are seen: see descriptors_own.cpp.
extern thread_local const char *own_fds;

// A device is never opened: opening a terminal can wait for good, and
// opening a serial port raises its DTR and RTS lines, which can reset the
// machine on the other end. So the name is first opened with O_PATH, which
// opens no device and waits for no FIFO's writer; what that holds is
// checked, and then that very file is opened for reading through
// /proc/self/fd. A device or a FIFO that another program puts in the name's
// place meanwhile is never reached. Without /proc the name itself is
// opened, see open_by_name. The size is the one that check found, of the
// very file then opened: asking again would be one more round trip on a
// share.
template <bool (*accept)(const struct stat &)>
static int open_design(const char *path, const char *fds, os_refusal *why, long long *size) {
    struct stat st;
    int held = open(path, O_PATH);
    if (held < 0) {
        *why = refusal(path);
        return -1;
    }
    if (fstat(held, &st) != 0 || !accept(st)) {
        close(held);
        *why = os_refused_not_file;
        return -1;
    }
    *size = (long long)st.st_size;
    char proc[48];
    fd_path(proc, fds, held);
    int fd = open_for_reading(proc, 0);
    bool no_proc = fd < 0 && errno == ENOENT;
    if (fd < 0)
        *why = errno == EMFILE || errno == ENFILE ? os_refused_short : os_refused_unopened;
    close(held);
    if (no_proc)
        fd = open_by_name<accept>(path, why, size);
    if (fd >= 0 && fcntl(fd, F_SETFL, 0) < 0) {
        close(fd);
        fd = -1;
        *why = os_refused_unopened;
    }
    return fd;
}

os_file os_open(os_name name) {
    os_refusal why;
    long long size;
    return open_design<is_design>(name.bytes, "/proc/self/fd/", &why, &size);
}

os_file os_open_listed(os_name name, os_refusal *why, long long *size) {
    return open_design<is_listed_design>(name.bytes, own_fds, why, size);
}

int os_error() {
    return errno;
}

const char *os_error_text(int code) {
    return strerror(code);
}

bool os_no_design(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

long long os_now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long os_thread_time() {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

bool os_rewind(os_file f) {
    return lseek((int)f, 0, SEEK_SET) == 0;
}

int os_read(os_file f, void *buf, int n) {
    ssize_t got;
    do
        got = read((int)f, buf, (size_t)n);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : (int)got;
}

void os_close(os_file f) {
    close((int)f);
}

// Another program may have made the output non-blocking (it shares the open
// file description): EAGAIN then only means "not yet", and a short write
// leaves the rest to write. Both wait for room instead of losing the line.
bool os_write(const void *buf, int n) {
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t put = write(1, p, (size_t)n);
        if (put > 0) {
            p += put;
            n -= (int)put;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd out = {1, POLLOUT, 0};
            if (poll(&out, 1, -1) < 0 && errno != EINTR)
                return false;
        } else if (!(put < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

// A reader that has gone (SIGPIPE) and a file-size limit (SIGXFSZ) are
// failed writes, not a reason to die.
void os_ignore_write_signals() {
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
}

void os_write_error(const void *buf, int n) {
    (void)!write(2, buf, (size_t)n);
}

const wchar_t *os_wide_argument(int) {
    return nullptr;
}

int os_shown_name(const wchar_t *, wchar_t *) {
    return 0;
}

bool os_asks_help(const char *) {
    return false;
}

bool os_enter_folder(int, const char *bytes) {
    return chdir(bytes) == 0;
}

enum { folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC };

// A path longer than PATH_MAX is opened a folder at a time from the
// current one; its own folders were listed as folders, never as links.
static int open_folder(const char *path) {
    int fd = open(path, folder_flags);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    size_t n = strlen(path);
    char *copy = (char *)malloc(n + 1);
    if (!copy)
        return -1;
    memcpy(copy, path, n + 1);
    fd = AT_FDCWD;
    for (char *part = copy, *slash; part != nullptr; part = slash) {
        slash = strchr(part, '/');
        if (slash)
            *slash++ = '\0';
        int next = openat(fd, part, folder_flags);
        if (fd != AT_FDCWD)
            close(fd);
        fd = next;
        if (fd < 0)
            break;
    }
    free(copy);
    return fd;
}

// Room for n bytes in a block that may move; false when there is none.
static bool room_for(char **block, size_t *room, size_t n) {
    if (n <= *room)
        return true;
    size_t bigger = *room ? *room * 2 : 512;
    while (bigger < n)
        bigger *= 2;
    char *moved = (char *)realloc(*block, bigger);
    if (!moved)
        return false;
    *block = moved;
    *room = bigger;
    return true;
}

// The kind of an entry comes with it on most file systems (d_type); where
// it does not, the file itself is asked, but only when folders are wanted:
// on a share every question is a round trip, and whoever opens a design
// finds out what it is anyway. A link is left untold for the same reason;
// a link to a folder is not a folder, as a link back up would list
// forever. Entries are named relative to the folder's own descriptor, so
// no path is too long to list.

os_listed os_list(const os_entry *folder, bool folders, void *context,
                  bool (*enter)(void *context, const os_identity &folder),
                  void (*each)(void *context, const os_entry &entry)) {
    char *path = nullptr;
    size_t room = 0, prefix = 0;
    if (folder) {
        prefix = strlen(folder->bytes);
        if (!room_for(&path, &room, prefix + 2))
            return os_listed_no_memory;
        memcpy(path, folder->bytes, prefix);
        path[prefix++] = '/';
    }
    int fd = open_folder(folder ? folder->bytes : ".");
    struct stat st;
    bool no_memory = fd < 0 && errno == ENOMEM;
    if (fd < 0 || fstat(fd, &st) != 0) {
        const int why = errno; // for os_error
        if (fd >= 0)
            close(fd);
        free(path);
        errno = why;
        return no_memory ? os_listed_no_memory : os_listed_not;
    }
    if (!enter(context, {(uint64_t)st.st_dev, (uint64_t)st.st_ino})) {
        close(fd);
        free(path);
        return os_listed_looped;
    }
    DIR *dir = fdopendir(fd);
    if (!dir) {
        const int why = errno;
        close(fd);
        free(path);
        errno = why;
        return why == ENOMEM ? os_listed_no_memory : os_listed_not;
    }
    os_listed listed = os_listed_whole;
    errno = 0;
    for (struct dirent *d; (d = readdir(dir)) != nullptr; errno = 0) {
        const char *leaf = d->d_name;
        if (leaf[0] == '.' && (leaf[1] == '\0' || (leaf[1] == '.' && leaf[2] == '\0')))
            continue;
        size_t n = strlen(leaf);
        if (!room_for(&path, &room, prefix + n + 1)) {
            listed = os_listed_no_memory;
            break;
        }
        memcpy(path + prefix, leaf, n + 1);
        os_entry e = {path,
                      nullptr,
                      nullptr,
                      (int)prefix,
                      0,
                      d->d_type == DT_REG,
                      d->d_type == DT_DIR,
                      false,
                      d->d_type == DT_LNK || d->d_type == DT_UNKNOWN};
        if (d->d_type == DT_UNKNOWN && folders &&
            fstatat(fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.file = S_ISREG(st.st_mode);
            e.folder = S_ISDIR(st.st_mode);
            e.untold = S_ISLNK(st.st_mode);
        }
        each(context, e);
    }
    const int why = errno;
    if (why != 0 && listed == os_listed_whole)
        listed = why == ENOMEM ? os_listed_no_memory : os_listed_part;
    closedir(dir);
    free(path);
    errno = why;
    return listed;
}

int os_cores() {
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

struct started {
    void (*work)(void *);
    void *context;
};

static void *run(void *start) {
    started s = *(started *)start;
    free(start);
    s.work(s.context);
    return nullptr;
}

bool os_start(void (*work)(void *context), void *context) {
    started *s = (started *)malloc(sizeof *s);
    if (!s)
        return false;
    *s = {work, context};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run, s) != 0) {
        free(s);
        return false;
    }
    pthread_detach(thread);
    return true;
}

struct os_semaphore_kept {
    pthread_mutex_t lock;
    pthread_cond_t changed;
    long count;
};

os_semaphore os_semaphore_new() {
    os_semaphore s = (os_semaphore)malloc(sizeof *s);
    if (!s)
        return nullptr;
    pthread_mutex_init(&s->lock, nullptr);
    pthread_cond_init(&s->changed, nullptr);
    s->count = 0;
    return s;
}

void os_post(os_semaphore s) {
    pthread_mutex_lock(&s->lock);
    s->count++;
    pthread_cond_signal(&s->changed);
    pthread_mutex_unlock(&s->lock);
}

void os_pend(os_semaphore s) {
    pthread_mutex_lock(&s->lock);
    while (s->count == 0)
        pthread_cond_wait(&s->changed, &s->lock);
    s->count--;
    pthread_mutex_unlock(&s->lock);
}

void os_semaphore_free(os_semaphore s) {
    pthread_cond_destroy(&s->changed);
    pthread_mutex_destroy(&s->lock);
    free(s);
}

void os_nap() {
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
}

void os_exit(int code) {
    _exit(code);
}

bool os_folder_own_name(const char *folder, const wchar_t *, char *name, int room) {
    // As the user named it, where the last part is a name: the folder may
    // be a link. Otherwise the current folder's, which it now is.
    size_t end = strlen(folder);
    while (end > 0 && folder[end - 1] == '/')
        end--;
    size_t start = end;
    while (start > 0 && folder[start - 1] != '/')
        start--;
    size_t n = end - start;
    const char *own = folder + start;
    static char path[4096];
    if (n == 0 || (n == 1 && own[0] == '.') || (n == 2 && own[0] == '.' && own[1] == '.')) {
        if (!getcwd(path, sizeof path))
            return false;
        end = strlen(path);
        while (end > 1 && path[end - 1] == '/')
            end--;
        start = end;
        while (start > 0 && path[start - 1] != '/')
            start--;
        own = start == end ? path : path + start;
        n = start == end ? end : end - start;
    }
    if (n >= (size_t)room)
        return false;
    memcpy(name, own, n);
    name[n] = '\0';
    return true;
}

// The temporary file's name while it has one, for the signal handler.
static char *temporary;

static void remove_temporary(int signal_number) {
    if (temporary)
        unlink(temporary);
    (void)signal(signal_number, SIG_DFL);
    (void)raise(signal_number);
}

static const int ending_signals[] = {SIGHUP, SIGINT, SIGTERM};

static void forget_temporary() {
    for (int s : ending_signals)
        (void)signal(s, SIG_DFL);
    free(temporary);
    temporary = nullptr;
}

// Hidden, so that a file manager showing the folder does not list it, and
// named by mkstemp, which makes it with mode 0600: the umask is then
// applied as open would have.
os_file os_create_beside(const char *path) {
    static const char leaf[] = ".vorlin-thumbnailer-XXXXXX";
    const char *slash = strrchr(path, '/');
    size_t folder = slash ? (size_t)(slash - path) + 1 : 0;
    char *name = (char *)malloc(folder + sizeof leaf);
    if (!name)
        return -1;
    memcpy(name, path, folder);
    memcpy(name + folder, leaf, sizeof leaf);
    int fd = mkstemp(name);
    if (fd < 0) {
        free(name);
        return -1;
    }
    temporary = name;
    for (int s : ending_signals)
        (void)signal(s, remove_temporary);
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        os_discard(fd);
        return -1;
    }
    return fd;
}

bool os_write_to(os_file f, const void *buf, int n) {
    const char *p = (const char *)buf;
    while (n > 0) {
        ssize_t put = write((int)f, p, (size_t)n);
        if (put > 0) {
            p += put;
            n -= (int)put;
        } else if (!(put < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool os_put_in_place(os_file f, const char *path) {
    bool closed = close((int)f) == 0;
    if (!closed || rename(temporary, path) != 0) {
        int error = errno;
        unlink(temporary);
        forget_temporary();
        errno = error;
        return false;
    }
    forget_temporary();
    return true;
}

void os_discard(os_file f) {
    close((int)f);
    unlink(temporary);
    forget_temporary();
}
