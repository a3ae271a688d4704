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
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// A name is its bytes.
os_name os_file_name(const char *path) {
    return {path, nullptr};
}

// A design is a regular file, or a FIFO or pipe that carries one.
static bool is_design(const struct stat &st) {
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

// O_NONBLOCK so that a FIFO with no writer opens at once (its read then
// meets end of file) instead of waiting for a writer for good; cleared
// again so that the one read of a pipe waits for data as before. It is the
// only file status flag opened with, so setting none clears just it. A file
// under a conflicting lease (Samba's oplocks, an NFS server's delegations)
// fails a non-blocking open with EWOULDBLOCK, where a blocking one waits for
// the holder to let go. No O_CLOEXEC: the program runs nothing, and musl
// would spend a system call on it.
static int open_for_reading(const char *path) {
    int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == EWOULDBLOCK)
        fd = open(path, O_RDONLY | O_NOCTTY);
    return fd;
}

// "/proc/self/fd/" and fd's digits.
static void fd_path(char *to, int fd) {
    *append_int(append(to, "/proc/self/fd/"), fd) = '\0';
}

// Without /proc: the name's file is checked before the open, the handle
// after it, in case another file was put in the name's place meanwhile.
static int open_by_name(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || !is_design(st))
        return -1;
    int fd = open_for_reading(path);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !is_design(st))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// A device is never opened: opening a terminal can wait for good, and
// opening a serial port raises its DTR and RTS lines, which can reset the
// machine on the other end. So the name is first opened with O_PATH, which
// opens no device and waits for no FIFO's writer; what that holds is
// checked, and then that very file is opened for reading through
// /proc/self/fd. A device or a FIFO that another program puts in the name's
// place meanwhile is never reached. Without /proc the name itself is
// checked and opened, and the handle checked again after the open.
os_file os_open(os_name name) {
    struct stat st;
    int held = open(name.bytes, O_PATH);
    if (held < 0)
        return -1;
    if (fstat(held, &st) != 0 || !is_design(st)) {
        close(held);
        return -1;
    }
    char proc[32];
    fd_path(proc, held);
    int fd = open_for_reading(proc);
    bool no_proc = fd < 0 && errno == ENOENT;
    close(held);
    if (no_proc)
        fd = open_by_name(name.bytes);
    if (fd >= 0 && fcntl(fd, F_SETFL, 0) < 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

int os_read(os_file f, void *buf, int n) {
    ssize_t got = read((int)f, buf, (size_t)n);
    return got < 0 ? 0 : (int)got;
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

bool os_enter_folder(int, const char *bytes) {
    return chdir(bytes) == 0;
}

// Longer paths cannot be opened (PATH_MAX).
static char entry_path[4096];

// The kind of an entry comes with it on most file systems (d_type); where
// it does not, and for a link, the file itself is asked. A link to a folder
// is not a folder: a link back up would list forever.
bool os_list(const os_entry *folder, void (*each)(const os_entry &entry)) {
    int fd = open(folder ? folder->bytes : ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    size_t prefix = 0;
    if (folder) {
        prefix = strlen(folder->bytes);
        memcpy(entry_path, folder->bytes, prefix);
        entry_path[prefix++] = '/';
    }
    bool whole = prefix < sizeof entry_path;
    errno = 0;
    for (struct dirent *d; whole && (d = readdir(dir)) != nullptr; errno = 0) {
        const char *leaf = d->d_name;
        if (leaf[0] == '.' && (leaf[1] == '\0' || (leaf[1] == '.' && leaf[2] == '\0')))
            continue;
        size_t n = strlen(leaf);
        if (prefix + n >= sizeof entry_path) {
            whole = false;
            break;
        }
        memcpy(entry_path + prefix, leaf, n + 1);
        os_entry e = {entry_path,         nullptr, nullptr, (int)prefix, d->d_type == DT_REG,
                      d->d_type == DT_DIR};
        struct stat st;
        if (d->d_type == DT_UNKNOWN && fstatat(fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0)
            e.folder = S_ISDIR(st.st_mode);
        if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK)
            e.file = fstatat(fd, leaf, &st, 0) == 0 && S_ISREG(st.st_mode);
        each(e);
    }
    if (errno != 0)
        whole = false;
    closedir(dir);
    return whole;
}

os_file os_open_listed(os_name name) {
    return os_open(name);
}

int os_cores() {
    cpu_set_t cores;
    return sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
}

static void *run(void *work) {
    ((void (*)())work)();
    return nullptr;
}

bool os_start(void (*work)()) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run, (void *)work) != 0)
        return false;
    pthread_detach(thread);
    return true;
}

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static long done_count;

void os_done() {
    pthread_mutex_lock(&lock);
    done_count++;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
}

void os_wait() {
    pthread_mutex_lock(&lock);
    while (done_count == 0)
        pthread_cond_wait(&changed, &lock);
    done_count--;
    pthread_mutex_unlock(&lock);
}
