// SPDX-License-Identifier: MIT
// faultfs [-d MS] [-u] SOURCE MOUNTPOINT [GLOB:FAULT[,FAULT...]]...
//
// The tests' storage that fails: SOURCE, read-only, through FUSE, each file
// whose name (its path below SOURCE, without the leading "/") matches GLOB
// (fnmatch) given the faults of its rules:
//   eio=OFFSET  reads fail with EIO from OFFSET on; a read that starts
//               before it stops there, as a disk gives what it read before
//               a bad sector
//   endless     reads never reach the end of the file: past the size that
//               the file system reports they return every byte asked for,
//               a stitch one step right (01 00 03) a record
//   short=N     every read returns at most N bytes
//   open_ms=N   the open answers N ms late
//   hold        the open waits until faultfs is sent SIGUSR1 (or stops)
// -d MS answers every request MS milliseconds late, as a share over a
// network does (all but a name's first lookup, see seen_before); -u gives
// a listing without entry types (DT_UNKNOWN), as some shares do. The kernel caches nothing, so
// every lookup, open and read is a request. Runs in the foreground until unmounted (fusermount3 -u
// MOUNTPOINT) or sent SIGTERM; it unmounts itself even when killed.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct faults {
    long long eio_from = -1;
    bool endless = false;
    long long short_reads = 0;
    long open_ms = 0;
    bool hold = false;
};

struct rule {
    std::string glob;
    faults add;
};

int source = -1;
long request_ms = 0;
bool untyped = false;
std::vector<rule> rules;
volatile sig_atomic_t released = 0;

void sleep_ms(long ms) {
    struct timespec t = {ms / 1000, ms % 1000 * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void late() {
    if (request_ms > 0)
        sleep_ms(request_ms);
}

// FUSE's paths start with "/"; openat wants them relative.
const char *relative(const char *path) {
    return path[1] == '\0' ? "." : path + 1;
}

faults faults_of(const char *path) {
    faults f;
    for (const rule &r : rules) {
        if (fnmatch(r.glob.c_str(), relative(path), 0) != 0)
            continue;
        const faults &a = r.add;
        if (a.eio_from >= 0)
            f.eio_from = a.eio_from;
        f.endless |= a.endless;
        if (a.short_reads > 0)
            f.short_reads = a.short_reads;
        if (a.open_ms > 0)
            f.open_ms = a.open_ms;
        f.hold |= a.hold;
    }
    return f;
}

void *start(struct fuse_conn_info *, struct fuse_config *cfg) {
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    // Each read(2) comes here as it is, its size and its answer's: no page
    // cache, no read-ahead, no clipping at the size.
    cfg->direct_io = 1;
    return nullptr;
}

// A name's first lookup is answered at once: the first lookups of a
// folder's names come here one at a time, as no share's client sends them,
// so that a late answer to each would stand for the whole folder's. Every
// later lookup of the name is late.
bool seen_before(const char *path) {
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard<std::mutex> hold(lock);
    return !seen.insert(path).second;
}

int get_attributes(const char *path, struct stat *st, struct fuse_file_info *fi) {
    if (fi || seen_before(path))
        late();
    return fstatat(source, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int read_link(const char *path, char *to, size_t n) {
    late();
    ssize_t k = readlinkat(source, relative(path), to, n - 1);
    if (k < 0)
        return -errno;
    to[k] = '\0';
    return 0;
}

int open_path(const char *path, struct fuse_file_info *fi) {
    late();
    faults f = faults_of(path);
    if (f.open_ms > 0)
        sleep_ms(f.open_ms);
    struct fuse_session *session = fuse_get_session(fuse_get_context()->fuse);
    while (f.hold && !released && !fuse_session_exited(session))
        sleep_ms(10);
    int fd = openat(source, relative(path), O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

int read_file(const char *path, char *to, size_t n, off_t at, struct fuse_file_info *fi) {
    late();
    const faults f = faults_of(path);
    if (f.short_reads > 0 && (long long)n > f.short_reads)
        n = (size_t)f.short_reads;
    if (f.eio_from >= 0) {
        if (at >= f.eio_from)
            return -EIO;
        if (at + (long long)n > f.eio_from)
            n = (size_t)(f.eio_from - at);
    }
    ssize_t k = pread((int)fi->fh, to, n, at);
    if (k < 0)
        return -errno;
    if (f.endless) {
        // In step with the records, which start at 512 (2 modulo 3).
        static const char step[3] = {0x01, 0x00, 0x03};
        for (size_t i = (size_t)k; i < n; i++)
            to[i] = step[(unsigned long long)(at + (off_t)i + 1) % 3];
        k = (ssize_t)n;
    }
    return (int)k;
}

int release_file(const char *, struct fuse_file_info *fi) {
    close((int)fi->fh);
    return 0;
}

int read_folder(const char *path, void *into, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
                enum fuse_readdir_flags) {
    late();
    int fd = openat(source, relative(path), O_RDONLY | O_DIRECTORY);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        int e = errno;
        if (fd >= 0)
            close(fd);
        return -e;
    }
    for (struct dirent *d; (d = readdir(dir)) != nullptr;) {
        struct stat st = {};
        st.st_ino = d->d_ino;
        st.st_mode = (mode_t)(d->d_type << 12);
        if (fill(into, d->d_name, untyped ? nullptr : &st, 0, (enum fuse_fill_dir_flags)0))
            break;
    }
    closedir(dir);
    return 0;
}

bool number(const char *text, long long &value) {
    char *end;
    errno = 0;
    value = strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

// GLOB:FAULT[,FAULT...]; the glob is what comes before the last ':'.
bool parse_rule(const char *text, rule &r) {
    const char *colon = strrchr(text, ':');
    if (!colon || colon == text)
        return false;
    r.glob.assign(text, (size_t)(colon - text));
    std::string list = colon + 1;
    for (size_t from = 0; from <= list.size();) {
        size_t comma = list.find(',', from);
        if (comma == std::string::npos)
            comma = list.size();
        std::string fault = list.substr(from, comma - from), value;
        size_t equals = fault.find('=');
        if (equals != std::string::npos) {
            value = fault.substr(equals + 1);
            fault.resize(equals);
        }
        long long n = 0;
        bool has = equals != std::string::npos && number(value.c_str(), n);
        if (fault == "eio" && has)
            r.add.eio_from = n;
        else if (fault == "endless" && equals == std::string::npos)
            r.add.endless = true;
        else if (fault == "short" && has && n > 0)
            r.add.short_reads = n;
        else if (fault == "open_ms" && has)
            r.add.open_ms = (long)n;
        else if (fault == "hold" && equals == std::string::npos)
            r.add.hold = true;
        else
            return false;
        from = comma + 1;
    }
    return true;
}

void release_held(int) {
    released = 1;
}

int usage() {
    (void)fprintf(stderr,
                  "usage: faultfs [-d MS] [-u] SOURCE MOUNTPOINT [GLOB:FAULT[,FAULT...]]...\n"
                  "faults: eio=OFFSET endless short=N open_ms=N hold\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; k++) {
        long long n;
        if (strcmp(argv[k], "-u") == 0)
            untyped = true;
        else if (strcmp(argv[k], "-d") == 0 && k + 1 < argc && number(argv[k + 1], n))
            request_ms = (long)n, k++;
        else
            return usage();
    }
    if (argc - k < 2)
        return usage();
    for (int r = k + 2; r < argc; r++) {
        rule one;
        if (!parse_rule(argv[r], one)) {
            (void)fprintf(stderr, "faultfs: not a rule: %s\n", argv[r]);
            return usage();
        }
        rules.push_back(one);
    }
    source = open(argv[k], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0) {
        perror(argv[k]);
        return 1;
    }
    struct sigaction held = {};
    held.sa_handler = release_held;
    sigaction(SIGUSR1, &held, nullptr);

    struct fuse_operations operations = {};
    operations.init = start;
    operations.getattr = get_attributes;
    operations.readlink = read_link;
    operations.open = open_path;
    operations.read = read_file;
    operations.release = release_file;
    operations.readdir = read_folder;
    // auto_unmount: fusermount3 unmounts it when this process ends, however
    // it ends, so that no test leaves a dead mount behind.
    char name[] = "faultfs", foreground[] = "-f", o[] = "-o";
    char options[] = "ro,default_permissions,auto_unmount,fsname=faultfs,"
                     "max_threads=256,max_idle_threads=64";
    char *args[] = {name, foreground, o, options, argv[k + 1], nullptr};
    return fuse_main(5, args, &operations, nullptr);
}
