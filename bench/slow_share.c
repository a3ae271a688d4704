/* SPDX-License-Identifier: MIT */
/* slow_share SOURCE MOUNTPOINT MS [notypes]: SOURCE, read-only, through
 * FUSE, every request answered MS milliseconds late, as a share over a
 * network answers: the stand-in for a NAS in bench/catalogue. With
 * notypes, a listing gives no entry's type (d_type is DT_UNKNOWN), as
 * some shares do. The kernel caches nothing, so each lookup, open and read
 * is a round trip. Runs in the foreground, many requests at once, until
 * unmounted (fusermount3 -u MOUNTPOINT). */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int source = -1;
static long delay_ns;
static int notypes;

static void late(void) {
    struct timespec t = {delay_ns / 1000000000, delay_ns % 1000000000};
    nanosleep(&t, NULL);
}

/* FUSE's paths start with "/"; openat wants them relative. */
static const char *relative(const char *path) {
    return path[1] == '\0' ? "." : path + 1;
}

static void *start(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    (void)conn;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    cfg->direct_io = 1;
    return NULL;
}

static int get_attributes(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    late();
    return fstatat(source, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int read_link(const char *path, char *to, size_t n) {
    late();
    ssize_t k = readlinkat(source, relative(path), to, n - 1);
    if (k < 0)
        return -errno;
    to[k] = '\0';
    return 0;
}

static int open_file(const char *path, struct fuse_file_info *fi) {
    late();
    int fd = openat(source, relative(path), O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int read_file(const char *path, char *to, size_t n, off_t at, struct fuse_file_info *fi) {
    (void)path;
    late();
    ssize_t k = pread((int)fi->fh, to, n, at);
    return k < 0 ? -errno : (int)k;
}

static int release_file(const char *path, struct fuse_file_info *fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int read_folder(const char *path, void *into, fuse_fill_dir_t fill, off_t at,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)at;
    (void)fi;
    (void)flags;
    late();
    int fd = openat(source, relative(path), O_RDONLY | O_DIRECTORY);
    DIR *dir = fd < 0 ? NULL : fdopendir(fd);
    if (!dir)
        return -errno;
    for (struct dirent *d; (d = readdir(dir)) != NULL;) {
        struct stat st = {0};
        st.st_ino = d->d_ino;
        st.st_mode = (mode_t)(d->d_type << 12);
        if (fill(into, d->d_name, notypes ? NULL : &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static const struct fuse_operations operations = {
    .init = start,
    .getattr = get_attributes,
    .readlink = read_link,
    .open = open_file,
    .read = read_file,
    .release = release_file,
    .readdir = read_folder,
};

int main(int argc, char *argv[]) {
    if (argc < 4) {
        fprintf(stderr, "usage: slow_share SOURCE MOUNTPOINT MS [notypes]\n");
        return 2;
    }
    source = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (source < 0) {
        perror(argv[1]);
        return 1;
    }
    delay_ns = atol(argv[3]) * 1000000L;
    notypes = argc > 4 && strcmp(argv[4], "notypes") == 0;
    char *args[] = {argv[0], "-f", "-o", "ro,default_permissions,max_threads=256", argv[2], NULL};
    return fuse_main(5, args, &operations, NULL);
}
