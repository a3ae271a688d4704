// SPDX-License-Identifier: MIT
// vorlin-catalogue [--stitches | --audit | --html | --csv] [--hoop WxH,...]
// [--trim-jumps N] [-r] [FOLDER]: for each design in FOLDER (default: the
// current folder), the line that vorlin prints for it when run there, in
// byte order of the names, all in one process; or what its stitches say:
// the line a right header would give, the designs whose headers disagree,
// a page of their pictures, or a spreadsheet's row of each. A design
// is a regular file whose name ends in ".dst" in any case and does not
// start with "."; with -r, those of the subfolders too (except hidden ones
// and links to folders), named from FOLDER. A design that gives no line is
// named on standard error.
// Exit codes: 0 catalogue written (or the help or version); 1 usage, or out
// of memory; 2 a folder, or a design, could not be read (the rest is still
// catalogued); 3
// standard output could not be written.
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

static const char help[] =
    "usage: vorlin-catalogue [--stitches | --audit | --html | --csv]\n"
    "                        [--hoop WxH[,WxH...]] [--trim-jumps N] [-r] [FOLDER]\n"
    "Writes vorlin's line for each design in FOLDER (default: the current\n"
    "folder), in byte order of the names.\n"
    "\n"
    "  --stitches  the line a right header would give, from the stitches\n"
    "  --audit     the designs whose header disagrees with their stitches\n"
    "  --html      a page of the designs' pictures\n"
    "  --csv       a spreadsheet's row for each design, with its counts\n"
    "  --hoop WxH[,WxH...]\n"
    "              with --csv or --html: the first hoop, in mm, each fits\n"
    "  --trim-jumps N\n"
    "              with --csv: a run of N jumps is a trim (default 3)\n"
    "  -r          the subfolders too, except hidden ones and links\n"
    "  --          ends the options: what follows is the folder\n"
    "  -h, --help  this help\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 written, 1 usage, 2 a folder could not be read,\n"
    "3 standard output could not be written. See man vorlin-catalogue.\n";

static const char version[] = "vorlin-catalogue " VORLIN_VERSION "\n";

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

// A usage error: what is wrong, then the usage, in one write.
static int misused(const char *what, const char *first, const char *second = nullptr) {
    const char *pieces[] = {
        what, first, second ? " and " : "", second ? second : "", second ? ": give one" : "",
        "\n", usage};
    size_t n = 1;
    for (const char *p : pieces)
        n += strlen(p);
    char *line = (char *)allocate(n);
    n = 0;
    for (const char *p : pieces) {
        memcpy(line + n, p, strlen(p));
        n += strlen(p);
    }
    line[n] = '\0';
    say(line);
    free(line);
    return 1;
}

static int shown(const char *text) {
    if (os_write(text, (int)strlen(text)))
        return 0;
    say("standard output could not be written");
    return 3;
}

int main(int argc, char *argv[]) {
    // Before the first message: standard error may be a pipe that has gone.
    os_ignore_write_signals();
    bool recursive = false, options = true;
    const char *chosen = nullptr; // the form's option, as given
    const form *f = &lines_form;
    static hoop_list hoops;
    const char *hooped = nullptr, *trimmed = nullptr; // their values, as given
    long long trim_jumps = 3;
    int at = 0; // the folder's argument
    // An option given twice counts once, with the same value where it takes
    // one; two forms, two values or two folders are refused.
    for (int k = 1; k < argc; k++) {
        const char *arg = argv[k];
        if (options && strcmp(arg, "--") == 0) {
            options = false;
        } else if (options &&
                   (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0 || os_asks_help(arg))) {
            return shown(help);
        } else if (options && strcmp(arg, "--version") == 0) {
            return shown(version);
        } else if (options && strcmp(arg, "-r") == 0) {
            recursive = true;
        } else if (options && strcmp(arg, "--hoop") == 0) {
            if (k + 1 >= argc || !parse_hoops(argv[k + 1], hoops))
                return misused("no hoops after --hoop: give WxH[,WxH...] in mm", "");
            if (hooped && strcmp(hooped, argv[k + 1]) != 0)
                return misused("two hoop lists, ", hooped, argv[k + 1]);
            hooped = argv[++k];
        } else if (options && strcmp(arg, "--trim-jumps") == 0) {
            if (k + 1 >= argc || !parse_count(argv[k + 1], trim_jumps))
                return misused("no count after --trim-jumps: give 1 to 999999999", "");
            if (trimmed && strcmp(trimmed, argv[k + 1]) != 0)
                return misused("two counts of --trim-jumps, ", trimmed, argv[k + 1]);
            trimmed = argv[++k];
        } else if (options && arg[0] == '-' && arg[1] != '\0') {
            const form *named = nullptr;
            for (const auto &choice : forms)
                if (strcmp(arg, choice.option) == 0)
                    named = choice.f;
            if (!named)
                return misused("unknown option ", arg);
            if (chosen && named != f)
                return misused("two forms, ", chosen, arg);
            chosen = arg;
            f = named;
        } else if (at != 0) {
            return misused("two folders, ", argv[at], arg);
        } else {
            at = k;
        }
    }
    if (hooped && f != &csv_form && f != &page_form)
        return misused("--hoop without --csv or --html", "");
    if (trimmed && f != &csv_form)
        return misused("--trim-jumps without --csv", "");
    const char *folder = at != 0 ? argv[at] : ".";
    if (at != 0 && !os_enter_folder(at, folder)) {
        say("cannot read the folder ", folder, os_error_text(os_error()));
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
        f->begin(folder, at != 0 ? os_wide_argument(at) : nullptr);
    bool all_read = read_designs(list, *f);
    if (f->end)
        f->end();
    out_flush();
    free_designs(list);
    return listed == listing_whole && all_read ? 0 : 2;
}
