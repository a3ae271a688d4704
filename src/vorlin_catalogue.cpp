// SPDX-License-Identifier: MIT
// vorlin-catalogue [--stitches | --audit | --html | --csv] [--hoop WxH,...]
// [--trim-jumps N] [-r] [FOLDER]: for each design in FOLDER (default: the
// current folder), the line that vorlin prints for it when run there, in
// byte order of the names, all in one process; or what its stitches say:
// the line a right header would give, the designs whose headers disagree,
// a page of their pictures, or a spreadsheet's row of each. A design
// is a regular file whose name ends in ".dst" in any case and does not
// start with "."; with -r, those of the subfolders too (except hidden ones and links to folders),
// named from FOLDER. A design that gives no line is named on standard
// error.
// Exit codes: 0 catalogue written; 1 usage, or out of memory; 2 a folder
// could not be read (the rest is still catalogued); 3 standard output could
// not be written.
#include "forms.h"
#include "hoops.h"
#include "listing.h"
#include "output.h"
#include "platform.h"
#include "reading.h"

#include <stdlib.h>
#include <string.h>

static const char usage[] = "usage: vorlin-catalogue [--stitches | --audit | --html | --csv] "
                            "[--hoop WxH[,WxH...]] [--trim-jumps N] [-r] [FOLDER]";

static const struct {
    const char *option;
    const form *f;
} forms[] = {{"--stitches", &stitches_form},
             {"--audit", &audit_form},
             {"--html", &page_form},
             {"--csv", &csv_form}};

// N of --trim-jumps: 1 to 999,999,999.
static bool parse_count(const char *text, long long &n) {
    n = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 9; text++, digits++)
        n = n * 10 + (*text - '0');
    return *text == '\0' && digits > 0 && n > 0;
}

int main(int argc, char *argv[]) {
    // Before the first message: standard error may be a pipe that has gone.
    os_ignore_write_signals();
    bool recursive = false;
    const form *f = &lines_form;
    static hoop_list hoops;
    bool hooped = false, trimmed = false;
    long long trim_jumps = 3;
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
        } else if (strcmp(argv[k], "--hoop") == 0 && k + 1 < argc && !hooped &&
                   parse_hoops(argv[k + 1], hoops)) {
            hooped = true;
            k++;
        } else if (strcmp(argv[k], "--trim-jumps") == 0 && k + 1 < argc && !trimmed &&
                   parse_count(argv[k + 1], trim_jumps)) {
            trimmed = true;
            k++;
        } else if (chosen && f == &lines_form) {
            f = chosen;
        } else {
            say(usage);
            return 1;
        }
    }
    if (argc - k > 1 || (hooped && f != &csv_form && f != &page_form) ||
        (trimmed && f != &csv_form)) {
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
    csv_setup(hooped ? &hoops : nullptr, trim_jumps);
    page_setup(hooped ? &hoops : nullptr);
    if (f->begin)
        f->begin(folder, k < argc ? os_wide_argument(k) : nullptr);
    read_designs(list, *f);
    if (f->end)
        f->end();
    out_flush();
    free_designs(list);
    return listed == listing_whole ? 0 : 2;
}
