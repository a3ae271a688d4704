// SPDX-License-Identifier: MIT
// Loaded with LD_PRELOAD: readdir(3) tells no entry's type, as on file
// systems without d_type (some network shares, older XFS), so that the
// listing must ask each entry itself.
#include <dirent.h>
#include <dlfcn.h>

extern "C" struct dirent *readdir(DIR *dir) {
    static auto real = (struct dirent * (*)(DIR *)) dlsym(RTLD_NEXT, "readdir");
    struct dirent *d = real(dir);
    if (d)
        d->d_type = DT_UNKNOWN;
    return d;
}
