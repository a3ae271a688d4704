// SPDX-License-Identifier: MIT
// The picture that vorlin-thumbnailer draws, fed stitches; and the built
// program itself (VORLIN_THUMBNAILER names another, such as the installed
// one) on the real designs beside the sources, at each size, and on files
// that give no thumbnail, which must leave nothing behind.
#include "picture.h"
#include "thumbnail.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Takes the position first and the kind last, so rows can leave out the kind of a plain stitch.
stitch at(long long x, long long y, stitch_kind kind = stitch_normal) {
    return stitch{kind, x, y};
}

// Owns the picture and gives it back when the test's scope ends, also after a failed check. Pass
// it by reference: a copy's destructor would call picture_free as well.
struct Drawn {
    picture p{};
    ~Drawn() {
        picture_free(p);
    }
    // The colour of a pixel as 0xRRGGBB, or 0x1000000 where its alpha is 0. That value is one
    // above the largest 24-bit colour, so opaque black stays distinct from no pixel. Rows run from
    // the top with 4 bytes a pixel and no padding: in a picture 128 wide, pixel (2, 1) starts at
    // byte (128 + 2) * 4 = 520. x and y are not checked and must lie inside the picture.
    unsigned rgb(int x, int y) const {
        const unsigned char *c = p.rgba + ((size_t)y * (size_t)p.width + (size_t)x) * 4;
        return c[3] ? (unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2] : 0x1000000u; // none
    }
    // The distinct colours of the pixels that are not fully transparent, so a blended shade would
    // show up as an extra entry.
    std::set<unsigned> colours() const {
        std::set<unsigned> seen;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                if (rgb(x, y) != 0x1000000u)
                    seen.insert(rgb(x, y));
        return seen;
    }
};

// Draws the stitches as the program does: the extents of first_read (of
// the stitches themselves when empty) first, then each.
void draw(Drawn &d, const std::vector<stitch> &stitches, int size,
          const std::vector<stitch> &first_read = {}) {
    // Starting from zero keeps the origin inside the extents, as the reader does.
    stitch_summary s{};
    s.colour_blocks = 1;
    for (const stitch &t : first_read.empty() ? stitches : first_read) {
        s.min_x = std::min(s.min_x, t.x);
        s.max_x = std::max(s.max_x, t.x);
        s.min_y = std::min(s.min_y, t.y);
        s.max_y = std::max(s.max_y, t.y);
    }
    // ASSERT_TRUE returns from the function it stands in, which is why draw has to return void.
    ASSERT_TRUE(picture_start(d.p, s, size));
    for (const stitch &t : stitches)
        picture_take(&d.p, t);
}

// Must equal what rgb returns for a transparent pixel.
const unsigned none = 0x1000000u;

// check runs after the picture is complete and looks at what sets the row apart; what all rows
// share is tested in the loop.
struct PictureRow {
    const char *name;
    std::vector<stitch> stitches;
    int size;
    std::function<void(const Drawn &)> check;
    // Where the extents come from, when not the stitches: a first read
    // of a file that then changed.
    std::vector<stitch> first_read = {};
};

// An outline of w by h tenths of a millimetre.
std::vector<stitch> box(long long w, long long h) {
    // Five stitches that close the outline at the origin, so the extents are exactly 0 to w and 0
    // to h.
    return {at(0, 0), at(w, 0), at(w, h), at(0, h), at(0, 0)};
}

// aspect is width over height, so a tall design has one below 1. The design spans the pixels
// inside the padding, from the centre of the first to the centre of the last, hence the - 1. The
// shorter side is rounded to whole pixels, so the ratio may be off a little: at size 128 and
// aspect 2 by 0.04 + 1/128, about 0.048.
void longer_side_is(const Drawn &d, int size, double aspect) {
    EXPECT_EQ(std::max(d.p.width, d.p.height), size);
    double inner_w = d.p.width - 1 - 2 * d.p.pad, inner_h = d.p.height - 1 - 2 * d.p.pad;
    EXPECT_NEAR(inner_w / inner_h, aspect, aspect * 0.02 + 1.0 / size);
}

// In the design y grows upwards and in the picture rows count downwards, so y = 0 is found at row
// height - 1 - pad and the greatest y at row pad.
TEST(Picture, DrawsAsThePageDraws) {
    const std::vector<PictureRow> rows = {
        {"wide_design_is_128_across_in_its_aspect", box(400, 200), 128,
         [](const Drawn &d) { longer_side_is(d, 128, 2.0); }},
        {"tall_design_is_256_high_in_its_aspect", box(300, 900), 256,
         [](const Drawn &d) { longer_side_is(d, 256, 1.0 / 3); }},
        {"smallest_size_is_32", box(500, 500), 32,
         [](const Drawn &d) { longer_side_is(d, 32, 1.0); }},
        {"largest_size_is_1024", box(700, 350), 1024,
         [](const Drawn &d) { longer_side_is(d, 1024, 2.0); }},
        {"a_line_alone_is_a_strip_the_pen_wide",
         {at(0, 0), at(1000, 0)},
         1024,
         [](const Drawn &d) {
             EXPECT_EQ(d.p.width, 1024);
             // The design has no height at all, so one row of pixels is left between the two
             // paddings.
             EXPECT_EQ(d.p.height, 1 + 2 * d.p.pad);
             EXPECT_EQ(d.p.pen, 6);
         }},
        {"outline_drawn_on_its_edges_and_not_inside", box(100, 100), 128,
         [](const Drawn &d) {
             // The box is square, so mid taken from the width serves for the rows too.
             int mid = d.p.width / 2, last = d.p.width - 1 - d.p.pad;
             EXPECT_NE(d.rgb(mid, d.p.pad), none);
             EXPECT_NE(d.rgb(last, mid), none);
             EXPECT_EQ(d.rgb(mid, mid), none);
             EXPECT_EQ(d.rgb(0, 0), none); // the background is transparent
         }},
        {"each_block_in_the_page_colour_for_it",
         {at(0, 0), at(100, 0), at(100, 0, stitch_colour_change), at(100, 100),
          at(100, 100, stitch_colour_change), at(0, 100)},
         128,
         [](const Drawn &d) {
             // Equality of the sets means that the three block colours are there and no other, not
             // even a mixed one at an edge.
             EXPECT_EQ(d.colours(), (std::set<unsigned>{thumbnail_colour(0), thumbnail_colour(1),
                                                        thumbnail_colour(2)}));
         }},
        {"jump_draws_no_line",
         {at(0, 0), at(10, 0), at(990, 0, stitch_jump), at(1000, 0), at(1000, 500)},
         128,
         [](const Drawn &d) {
             // The bottom row, y = 0. Its ends are sewn and the stretch from 10 to 990 is jumped,
             // so the middle has to stay blank while the left end is drawn.
             int row = d.p.height - 1 - d.p.pad;
             EXPECT_NE(d.rgb(d.p.pad, row), none);
             EXPECT_EQ(d.rgb(d.p.width / 2, row), none);
         }},
        {"colour_change_draws_no_line",
         {at(0, 0), at(10, 0), at(990, 0, stitch_colour_change), at(1000, 0), at(1000, 500)},
         128,
         [](const Drawn &d) { EXPECT_EQ(d.rgb(d.p.width / 2, d.p.height - 1 - d.p.pad), none); }},
        {"right_way_up_the_first_block_at_the_top",
         {at(0, 500), at(500, 500), at(500, 500, stitch_colour_change), at(0, 0), at(500, 0)},
         128,
         [](const Drawn &d) {
             // The first block lies at y = 500, the top row. The second runs diagonally down to
             // the origin and then along the bottom, so it does not touch the middle of the top.
             EXPECT_EQ(d.rgb(d.p.width / 2, d.p.pad), thumbnail_colour(0));
             EXPECT_EQ(d.rgb(d.p.width / 2, d.p.height - 1 - d.p.pad), thumbnail_colour(1));
         }},
        {"stitch_outside_the_extents_lands_on_their_edge",
         {at(0, 0), at(100, 100), at(100000, -100000)},
         128,
         [](const Drawn &d) {
             // The extents come from first_read, 0 to 100 on both axes. The last stitch, far to
             // the right and below, is brought to the nearest point inside, (100, 0), which is the
             // bottom right corner.
             EXPECT_NE(d.rgb(d.p.width - 1 - d.p.pad, d.p.height - 1 - d.p.pad), none);
         },
         {at(0, 0), at(100, 100)}},
    };
    for (const PictureRow &row : rows) {
        SCOPED_TRACE(row.name);
        Drawn d;
        draw(d, row.stitches, row.size, row.first_read);
        EXPECT_TRUE(d.p.drawn);
        EXPECT_FALSE(d.p.over);
        row.check(d);
    }
}

// Lines across the whole picture, again and again, stop at the budget
// instead of taking time with the records; the picture is then not used.
TEST(Picture, HostileLinesStopAtTheBudget) {
    // The same lines cover more pixels in a larger picture, so the stop is tried from the smallest
    // size to the largest.
    for (int size : {32, 128, 1024}) {
        SCOPED_TRACE(size);
        Drawn d;
        stitch_summary s{};
        s.max_x = s.max_y = 121;
        ASSERT_TRUE(picture_start(d.p, s, size));
        long long stitches = 0;
        // The points go (0, 0), (121, 0), (0, 121), (121, 121) and round again, so each line spans
        // the full width. The cap on stitches ends the loop even if the budget does not, and the
        // last check then fails.
        for (; stitches < 20000000 && !d.p.over; stitches++)
            picture_take(&d.p, at(stitches % 2 ? 121 : 0, stitches % 4 < 2 ? 0 : 121));
        EXPECT_TRUE(d.p.over);
        // The count may reach the budget but not pass it, so a line has to be stopped before it is
        // charged beyond the limit.
        EXPECT_LE(d.p.covered, (long long)picture_budget);
        EXPECT_LT(stitches, 20000000);
    }
}

// The program.

std::string thumbnailer() {
    // run changes folder before it starts the program, so a relative path with a slash in it would
    // be looked up from that folder.
    const char *named = std::getenv("VORLIN_THUMBNAILER");
    return named ? named : VORLIN_THUMBNAILER_DEFAULT;
}

// status is the exit code, 128 plus the signal number if a signal ended the program, or -1 if it
// could not be started.
struct Ran {
    int status = -1;
    std::string err;
};

// A file that cannot be opened gives an empty string, which png_size then reports as 0 by 0.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with args in folder, its standard error kept; as nobody
// where asked (setpriv), for a file that root could read anyway.
Ran run(const std::string &folder, const std::vector<std::string> &args, bool as_nobody = false) {
    std::vector<std::string> words;
    // setpriv comes first and so becomes argv[0]; the program and its arguments follow as the
    // command it runs.
    if (as_nobody)
        words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(thumbnailer());
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, so words must not change until the program
    // has been started. The list ends with a null pointer, as posix_spawnp requires.
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Beside folder and not in it, so that entries does not take it for output. The path is opened
    // after the change of folder and read after the change back, so folder has to be absolute.
    std::string err_path = folder + "/../stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens this before it becomes setpriv, with the rights of the test, so a program
    // run as nobody can still write its message.
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // An empty standard input, so the program cannot wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Ran r;
    pid_t pid;
    // The child inherits the current folder, which belongs to the whole process. It is changed
    // just around the spawn and put back before anything else, so run must not be called from two
    // threads at once.
    std::string here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number and not -1. After a failure pid holds nothing to wait
    // for.
    if (spawned != 0)
        return r;
    int status = 0;
    // Waiting comes before reading, so the file holds the complete message. As it is a file and
    // not a pipe, a long message cannot block the child.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(err_path);
    unlink(err_path.c_str());
    return r;
}

// Hidden names are included, so a temporary file left under a dotted name is seen too.
std::set<std::string> entries(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename());
    return names;
}

// The PNG's width and height, from its IHDR; 0 where it is none.
std::pair<unsigned, unsigned> png_size(const std::string &bytes) {
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then width and height at 16 and 20.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    // PNG numbers are big-endian: 00 00 04 00 gives 1024. Without the cast a byte of 0x80 or more
    // could be sign-extended and spoil the higher bits.
    auto word = [&](size_t at) {
        unsigned v = 0;
        for (size_t k = 0; k < 4; k++)
            v = v << 8 | (unsigned char)bytes[at + k];
        return v;
    };
    return {word(16), word(20)};
}

// A new folder for each test or row, with inputs and outputs kept apart so that whatever appears
// in out came from the run. The destructor removes it with its contents, including a file whose
// mode is 0, since deleting depends on the folder's rights.
struct Temp {
    std::string root, in, out;
    Temp() {
        // mkdtemp writes the name it chose over the X's, so this has to be an array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vorlin-thumbnailer.XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        root = tmpl;
        in = root + "/in";
        out = root + "/out";
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
        // Where an unprivileged uid runs it, it reaches the input.
        chmod(root.c_str(), 0755);
        chmod(in.c_str(), 0755);
    }
    ~Temp() {
        std::filesystem::remove_all(root);
    }
};

#ifndef VORLIN_THUMBNAILER_BUILT
// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and the test would go on.
#define SKIP_UNBUILT() GTEST_SKIP() << "vorlin-thumbnailer is not built here (no libpng)"
#else
#define SKIP_UNBUILT() (void)0
#endif

// Beside the project, as CI has them; VORLIN_REAL_DST names another folder.
std::string real_designs() {
    const char *named = std::getenv("VORLIN_REAL_DST");
    return named ? named : std::string(VORLIN_SOURCE_DIR) + "/../shared/real-dst";
}

// Ignores case, so a.DST counts. The length check comes first, as size() - 4 would wrap for a
// shorter name.
bool is_design_name(const std::string &name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char &c : tail)
        c = (char)std::tolower((unsigned char)c);
    return tail == ".dst";
}

TEST(Thumbnailer, RealDesignsAtEachSize) {
    SKIP_UNBUILT();
    if (!std::filesystem::is_directory(real_designs()))
        GTEST_SKIP() << "no real designs at " << real_designs();
    Temp t;
    // Counted so that a folder without designs fails the test instead of passing it with nothing
    // run.
    int designs = 0;
    for (const auto &e : std::filesystem::directory_iterator(real_designs())) {
        std::string name = e.path().filename();
        if (!is_design_name(name))
            continue;
        designs++;
        for (int size : {128, 256, 1024}) {
            SCOPED_TRACE(name + " at " + std::to_string(size));
            std::string png = t.out + "/" + name + ".png";
            // Run inside the output folder, so a file dropped in the current folder would show up
            // in entries as well.
            Ran r = run(t.out, {"-s", std::to_string(size), e.path().string(), png});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // A missing or broken file gives 0 by 0, which fails both checks below.
            auto [w, h] = png_size(slurp(png));
            EXPECT_EQ(std::max(w, h), (unsigned)size);
            EXPECT_GE(std::min(w, h), 1u);
            EXPECT_EQ(entries(t.out), std::set<std::string>{name + ".png"});
            // Removed so that the next size cannot pass on this picture.
            unlink(png.c_str());
        }
    }
    EXPECT_GT(designs, 0);
}

// The two fields are padded with spaces to 512 bytes, where the records start. ST stays 9 whatever
// records a test adds.
std::string header() {
    std::string h = "LA:made           \rST:      9\r";
    h.resize(512, ' ');
    return h;
}

// +121 in x, and back: lines across a picture of the design.
const std::string there("\x05\x05\x07", 3), back("\x0a\x0a\x0b", 3), end_record("\0\0\xf3", 3);

std::string repeat(const std::string &s, long long times) {
    std::string out;
    out.reserve(s.size() * (size_t)times);
    for (long long k = 0; k < times; k++)
        out += s;
    return out;
}

// Whether setpriv can run a program as nobody here.
bool can_become_nobody() {
    char setpriv[] = "setpriv", reuid[] = "--reuid=65534", program[] = "true";
    char *argv[] = {setpriv, reuid, program, nullptr};
    pid_t pid;
    int status = 0;
    // The order matters: pid is set once the spawn has succeeded, and status means something once
    // waitpid has returned that pid.
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// make builds the input inside the folder it is given, so each row gets a fresh one. options go
// ahead of the input and output paths.
struct Refused {
    const char *name;
    int status;
    std::function<std::string(const Temp &)> make; // the input's path
    std::vector<std::string> options = {};
    bool as_nobody = false;
};

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before the path is returned. An existing file is replaced.
std::string write(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Exit status 2 stands for an input that gives no picture and 1 for a wrong option. The usage rows
// use a file with a drawable record, so the size is what they turn on.
TEST(Thumbnailer, FilesThatGiveNoThumbnailLeaveNoOutput) {
    SKIP_UNBUILT();
    // Permission bits do not stop root, so the unreadable file is tried as nobody when the tests
    // run as root and as the current user otherwise.
    bool root = geteuid() == 0;
    const std::vector<Refused> rows = {
        {"short_file_exits_2", 2,
         [](const Temp &t) { return write(t.in + "/short.dst", header().substr(0, 511)); }},
        {"header_without_records_exits_2", 2,
         [](const Temp &t) {
             // The explicit length keeps the zero byte. Two bytes are less than a record.
             return write(t.in + "/empty.dst", header() + std::string("\x01\x00", 2));
         }},
        {"only_jumps_exits_2", 2,
         [](const Temp &t) {
             // Each record moves x by 121, but as a jump, so the extents grow while no line is
             // drawn.
             return write(t.in + "/jumps.dst", header() + repeat("\x05\x05\x87", 4) + end_record);
         }},
        {"folder_exits_2", 2,
         [](const Temp &t) {
             std::filesystem::create_directory(t.in + "/folder.dst");
             return t.in + "/folder.dst";
         }},
        {"fifo_exits_2_unopened", 2,
         [](const Temp &t) {
             std::string p = t.in + "/fifo.dst";
             // Nothing writes to this fifo, so a plain open for reading would block and run would
             // wait for it without end.
             mkfifo(p.c_str(), 0644);
             return p;
         }},
        {"missing_file_exits_2", 2, [](const Temp &t) { return t.in + "/missing.dst"; }},
        {"unreadable_file_exits_2",
         2,
         [](const Temp &t) {
             // The records could be drawn, so the mode set below is the one reason to refuse the
             // file.
             std::string p = write(t.in + "/locked.dst", header() + there + back + end_record);
             chmod(p.c_str(), 0);
             return p;
         },
         {},
         root},
        {"twenty_million_records_refused", 2,
         [](const Temp &t) {
             return write(t.in + "/many.dst", header() + repeat(there + back, 10000000));
         }},
        {"sparse_4_gib_refused", 2,
         [](const Temp &t) {
             std::string p = write(t.in + "/sparse.dst", header());
             // The file grows by a hole that reads as zeros and takes next to no disk space. ULL
             // makes the shift 64-bit, since 4 << 30 does not fit an int.
             std::filesystem::resize_file(p, 4ULL << 30);
             return p;
         }},
        {"lines_beyond_the_budget_refused",
         2,
         [](const Temp &t) {
             // 8 million records, fewer than the 20 million above, but each a line across the
             // width of a picture 1024 pixels wide.
             return write(t.in + "/dense.dst",
                          header() + repeat(there + back, 4000000) + end_record);
         },
         {"-s", "1024"}},
        {"size_below_32_is_usage",
         1,
         [](const Temp &t) { return write(t.in + "/a.dst", header() + there + end_record); },
         {"-s", "31"}},
        {"size_above_1024_is_usage",
         1,
         [](const Temp &t) { return write(t.in + "/a.dst", header() + there + end_record); },
         {"-s", "1025"}},
        {"size_not_a_number_is_usage",
         1,
         [](const Temp &t) { return write(t.in + "/a.dst", header() + there + end_record); },
         {"-s", "128px"}},
    };
    for (const Refused &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.as_nobody && !can_become_nobody()) {
            std::cout << "skipped " << row.name << ": root reads any file, and setpriv fails\n";
            continue;
        }
        Temp t;
        std::string input = row.make(t);
        std::vector<std::string> args = row.options;
        args.push_back(input);
        args.push_back(t.out + "/thumbnail.png");
        // Lets nobody write the output, so that the failure comes from the input and not from the
        // folder.
        if (row.as_nobody)
            chmod(t.out.c_str(), 0777);
        Ran r = run(t.out, args, row.as_nobody);
        EXPECT_EQ(r.status, row.status) << r.err;
        EXPECT_EQ(entries(t.out), std::set<std::string>{}) << "output left behind";
        EXPECT_NE(r.err, "");
        // The first newline has to be the last character. For an empty message both sides would be
        // npos and agree, so the check above for a message is needed too.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

// Three runs share one folder: the first replaces a file already there, the second draws a larger
// design over it, and the third fails and must leave that result in place.
TEST(Thumbnailer, OutputReplacedWholeLargeDesignReadTwiceUnwritableFolderExits3) {
    SKIP_UNBUILT();
    Temp t;
    std::string design =
        write(t.in + "/blocks.dst",
              header() + repeat(there + "\0\0\xc3"s + back + "\0\0\xc3"s, 50000) + end_record);
    std::string png = t.out + "/old.png";
    // Not a PNG, so the width read after the run shows that the file was replaced.
    write(png, "not yet a picture");
    // No -s is given, so 128 below is the default size.
    Ran r = run(t.out, {design, png});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(png_size(slurp(png)).first, 128u); // 100,000 colour blocks, drawn
    // Just the one name: a temporary file used on the way must be gone.
    EXPECT_EQ(entries(t.out), std::set<std::string>{"old.png"});
    // Larger than what the first read keeps: read again for the drawing.
    std::string large =
        write(t.in + "/large.dst", header() + repeat("\x01\x01\x03"s, 400000) + end_record);
    // 400,000 records of 4 to the right, 1.2 MB in a single straight line.
    Ran again = run(t.out, {large, png});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(png_size(slurp(png)).first, 128u);
    // The input is the design that was drawn before, so status 3 comes from the output path, whose
    // folder does not exist.
    Ran none = run(t.out, {design, t.out + "/no/such/folder.png"});
    EXPECT_EQ(none.status, 3);
    EXPECT_EQ(entries(t.out), std::set<std::string>{"old.png"});
}

} // namespace
