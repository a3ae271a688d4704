// SPDX-License-Identifier: MIT
// vorlin-catalogue [--stitches | --audit | --html] [-r] [FOLDER]: for each
// design in FOLDER (default: the current folder), the line that vorlin
// prints for it when run there, in byte order of the names, all in one
// process; or what its stitches say: the line a right header would give,
// the designs whose headers disagree, or a page of their pictures. A design
// is a regular file whose name ends in ".dst" in any case and does not
// start with "."; with -r, those of the subfolders too (except hidden ones and links to folders),
// named from FOLDER. A design that gives no line is named on standard
// error.
// Exit codes: 0 catalogue written; 1 usage, or out of memory; 2 a folder,
// or a design, could not be read (the rest is still catalogued); 3
// standard output could not be written.
#include "forms.h"
#include "listing.h"
#include "output.h"
#include "platform.h"
#include "reading.h"

#include <stdlib.h>
#include <string.h>

static const char usage[] = "usage: vorlin-catalogue [--stitches | --audit | --html] [-r] [FOLDER]";

static const struct {
    const char *option;
    const form *f;
} forms[] = {{"--stitches", &stitches_form}, {"--audit", &audit_form}, {"--html", &page_form}};

int main(int argc, char *argv[]) {
    // Before the first message: standard error may be a pipe that has gone.
    os_ignore_write_signals();
    bool recursive = false;
    const form *f = &lines_form;
    int k = 1;
    for (; k < argc && argv[k][0] == '-' && argv[k][1] != '\0'; k++) {
        if (strcmp(argv[k], "--") == 0) {
            k++;
            break;
        }
        const form *chosen = nullptr;
        for (const auto &choice : forms)
            if (strcmp(argv[k], choice.option) == 0)
                chosen = choice.f;
        if (strcmp(argv[k], "-r") == 0) {
            recursive = true;
        } else if (chosen && f == &lines_form) {
            f = chosen;
        } else {
            say(usage);
            return 1;
        }
    }
    if (argc - k > 1) {
        say(usage);
        return 1;
    }
    const char *folder = k < argc ? argv[k] : ".";
    if (k < argc && !os_enter_folder(k, folder)) {
        say("cannot read the folder ", folder);
        return 2;
    }
    design_list list = {};
    listing listed = list_designs(folder, recursive, list);
    if (listed == listing_unread) {
        free_designs(list);
        return 2;
    }
    if (f->begin)
        f->begin(folder);
    bool all_read = read_designs(list, *f);
    if (f->end)
        f->end();
    out_flush();
    free_designs(list);
    return listed == listing_whole && all_read ? 0 : 2;
}
