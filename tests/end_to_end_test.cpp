// SPDX-License-Identifier: MIT
// Runs the built command from a table: argv, files, expected stdout bytes,
// exit code, and always an empty stderr. VORLIN names the program (default:
// this build's), VORLIN_EMULATOR the command to run it under, split at
// spaces (wine, or qemu-user for a cross build); a name ending in ".exe"
// selects the Windows rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// SizeLimit: a file already at the size limit (RLIMIT_FSIZE) of the run.
// NonBlocking: a pipe that another program made non-blocking, full when the
// run starts and drained a little later.
enum class Out { Captured, Full, Closed, NoReader, SizeLimit, NonBlocking };
enum class On { Both, Posix, Windows };
enum class In { Null, Console, Pipe, File };
// Another program holds the row's first file: open for reading or writing,
// or as the server of the named pipe that the argument names (Windows,
// through hold_open.exe), or under a write lease that it gives up when told
// to (POSIX).
enum class Hold { None, Read, Write, Pipe, Lease };

struct File {
    std::string path; // '/' separates directories; a path ending in '/' is a directory
    std::string bytes;
    bool unreadable = false;
    bool fifo = false; // a FIFO with no writer
};

struct EndToEndLine {
    std::string name;
    std::vector<std::string> args;
    std::vector<File> files;
    std::string out;
    int exit;
    On on = On::Both;
    Out stdout_to = Out::Captured;
    Hold hold = Hold::None;
    In stdin_from = In::Null;     // Console: a terminal nobody types at
    std::string input{};          // with In::Pipe or In::File, what it holds
    const char *locale = nullptr; // LANG of the run, where it is not C.UTF-8
};

std::string right(const std::string &text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

// A standard DST header, each value given as the text of its field.
std::string header(const std::string &label, const std::string &st, const std::string &px,
                   const std::string &mx, const std::string &py, const std::string &my) {
    std::string h = "LA:" + label + std::string(16 - label.size(), ' ') + "\r";
    h += "ST:" + right(st, 7) + "\rCO:  1\r";
    h += "+X:" + right(px, 5) + "\r-X:" + right(mx, 5) + "\r";
    h += "+Y:" + right(py, 5) + "\r-Y:" + right(my, 5) + "\r";
    h += "AX:+    0\rAY:+    0\rMX:+    0\rMY:+    0\rPD:******\r\x1a";
    return h + std::string(512 - h.size(), ' ');
}

std::string rose() {
    return header("rose", "12345", "425", "425", "460", "460");
}

std::string padded(const std::string &text, size_t size = 256) {
    return text + std::string(size - text.size(), ' ');
}

const std::string kRoseLine = "85 x 92mm;12345;\r\n";

// "řeka.dst": code page 1252 cannot hold the r-caron, and best fit makes it "r".
const std::string kUnheldName = "\xc5\x99"
                                "eka.dst";

std::string repeat(const std::string &text, int times) {
    std::string r;
    while (times-- > 0)
        r += text;
    return r;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<EndToEndLine> lines() {
    std::vector<EndToEndLine> v = {
        {"summary", {"rose.dst"}, {{"rose.dst", rose()}}, "rose;" + kRoseLine, 0},
        {"committed_sample",
         {"rose.dst"},
         {{"rose.dst", slurp(VORLIN_SOURCE_DIR "/samples/rose.dst")}},
         "rose;38 x 38mm;62;\r\n",
         0},
        {"second_argument_ignored",
         {"rose.dst", "other.dst"},
         {{"rose.dst", rose()}},
         "rose;" + kRoseLine,
         0},
        {"option_like_name", {"--help"}, {{"--help", rose()}}, "--help;" + kRoseLine, 0},
        {"dash_is_a_file_name", {"-"}, {{"-", rose()}}, "-;" + kRoseLine, 0},
        {"non_utf8_name_passes_through",
         {"r\xf8se.dst"},
         {{"r\xf8se.dst", rose()}},
         "r\xf8se;" + kRoseLine,
         0,
         On::Posix},
        // Wine hands a UTF-8 argument over in the ANSI code page (1252 for
        // C.UTF-8); those bytes reach the output unconverted.
        {"ansi_name_passes_through",
         {"r\xc3\xb8se.dst"},
         {{"r\xc3\xb8se.dst", rose()}},
         "r\xf8se;" + kRoseLine,
         0,
         On::Windows},

        {"no_argument", {}, {}, "", 1},
        {"empty_argument", {""}, {{"rose.dst", rose()}}, "", 1},
        {"missing_file", {"none.dst"}, {}, "", 2},
        {"directory", {"dir.dst"}, {{"dir.dst/", ""}}, "", 2},
        {"empty_file", {"e.dst"}, {{"e.dst", ""}}, "", 2},
        {"file_of_255_bytes", {"short.dst"}, {{"short.dst", rose().substr(0, 255)}}, "", 2},
        {"file_of_256_bytes",
         {"exact.dst"},
         {{"exact.dst", rose().substr(0, 256)}},
         "exact;" + kRoseLine,
         0},
        // Only the first 256 bytes are read: a field after them is not seen.
        {"field_after_256_ignored",
         {"long.dst"},
         {{"long.dst", padded("", 300) + "ST:  12345"}},
         "long;0 x 0mm;0;\r\n",
         0},

        {"missing_fields_decode_to_zero",
         {"blank.dst"},
         {{"blank.dst", padded("")}},
         "blank;0 x 0mm;0;\r\n",
         0},
        {"value_past_header_end",
         {"end.dst"},
         {{"end.dst", padded(padded("", 250) + "+X:123")}},
         "end;1230 x 0mm;0;\r\n",
         0},
        {"negative_width",
         {"n.dst"},
         {{"n.dst", header("n", "1", "-12", "0", "0", "0")}},
         "n;-29 x 0mm;1;\r\n",
         0},
        {"lone_minus_rounds_to_zero",
         {"n.dst"},
         {{"n.dst", header("n", "1", "-", "0", "0", "0")}},
         "n;0 x 0mm;1;\r\n",
         0},
        {"negative_minus_x",
         {"n.dst"},
         {{"n.dst", header("n", "1", "425", "-12", "0", "0")}},
         "n;14 x 0mm;1;\r\n",
         0},

        // The label holds the key's letters: a search that took the first
        // match anywhere would read the label as the stitch count.
        {"line_start_key_beats_label",
         {"Star.DST"},
         {{"Star.DST", header("Star.DST", "2104", "300", "296", "285", "285")}},
         "Star;60 x 57mm;2104;\r\n",
         0},
        {"line_start_key_beats_star_label",
         {"s.dst"},
         {{"s.dst", header("STAR", "12345", "1", "1", "1", "1")}},
         "s;0 x 0mm;12345;\r\n",
         0},
        {"star_label_read_when_no_field_starts_a_line",
         {"s.dst"},
         {{"s.dst", padded("LA:STAR")}},
         "s;0 x 0mm;34000000;\r\n",
         0},
        {"space_separated_fields_take_first_match",
         {"s.dst"},
         {{"s.dst", padded("LA:STAR          ST:  12345 +X:  425 -X:  425")}},
         "s;85 x 0mm;34000000;\r\n",
         0},

        // A failed write must not pass for success, and a reader that has
        // gone must not kill the process with SIGPIPE.
        {"full_disk_exits_3", {"rose.dst"}, {{"rose.dst", rose()}}, "", 3, On::Both, Out::Full},
        {"closed_stdout_exits_3",
         {"rose.dst"},
         {{"rose.dst", rose()}},
         "",
         3,
         On::Both,
         Out::Closed},
        {"gone_reader_exits_3_not_killed",
         {"rose.dst"},
         {{"rose.dst", rose()}},
         "",
         3,
         On::Both,
         Out::NoReader},
        // EAGAIN from an output that another program made non-blocking
        // only means "not yet": the line must not be cut short.
        {"full_non_blocking_pipe_gets_whole_line",
         {"rose.dst"},
         {{"rose.dst", rose()}},
         "rose;" + kRoseLine,
         0,
         On::Posix,
         Out::NonBlocking},
        {"file_size_limit_exits_3_not_killed",
         {"rose.dst"},
         {{"rose.dst", rose()}},
         "",
         3,
         On::Posix,
         Out::SizeLimit},

        // Names: the first dot and up to three bytes after it go.
        {"name_without_dot", {"rose"}, {{"rose", rose()}}, "rose;" + kRoseLine, 0},
        {"name_a_b", {"a.b"}, {{"a.b", rose()}}, "a;" + kRoseLine, 0},
        {"name_two_dots",
         {"rose.design.dst"},
         {{"rose.design.dst", rose()}},
         "roseign.dst;" + kRoseLine,
         0},
        {"name_short_first_ext", {"a.b.dst"}, {{"a.b.dst", rose()}}, "ast;" + kRoseLine, 0},
        {"name_only_extension", {".dst"}, {{".dst", rose()}}, ";" + kRoseLine, 0},
        {"name_dot_in_directory",
         {"old.set/rose.dst"},
         {{"old.set/rose.dst", rose()}},
         "old/rose.dst;" + kRoseLine,
         0},

        // On POSIX a backslash is an ordinary byte of a file name.
        {"trailing_dot_opens_name_as_given",
         {"abc."},
         {{"abc.", rose()}},
         "abc;" + kRoseLine,
         0,
         On::Posix},
        {"backslash_is_part_of_posix_name",
         {".\\rose.dst"},
         {{".\\rose.dst", rose()}},
         "se.dst;" + kRoseLine,
         0,
         On::Posix},
        {"name_drive_path",
         {"C:\\designs\\rose.dst"},
         {{"C:\\designs\\rose.dst", rose()}},
         "C:\\designs\\rose;" + kRoseLine,
         0,
         On::Posix},
        {"name_dot_in_drive_path",
         {"C:\\old.set\\rose.dst"},
         {{"C:\\old.set\\rose.dst", rose()}},
         "C:\\old\\rose.dst;" + kRoseLine,
         0,
         On::Posix},
        // Opening a FIFO waits for a writer; one that never comes must not
        // hang a catalogue. A pipe that does hold a header is read.
        {"fifo_without_writer_exits_2", {"f.dst"}, {{"f.dst", "", false, true}}, "", 2, On::Posix},
        {"stdin_pipe_is_read",
         {"/dev/stdin"},
         {},
         "/dev/stdin;" + kRoseLine,
         0,
         On::Posix,
         Out::Captured,
         Hold::None,
         In::Pipe,
         rose()},
        // A device is no design: opening a terminal can wait for good, and
        // opening a serial port resets what hangs on it.
        {"terminal_master_exits_2", {"/dev/ptmx"}, {}, "", 2, On::Posix},
        {"null_device_exits_2", {"/dev/null"}, {}, "", 2, On::Posix},
        {"zero_device_exits_2", {"/dev/zero"}, {}, "", 2, On::Posix},
        {"regular_file_as_stdin_is_read",
         {"/dev/stdin"},
         {},
         "/dev/stdin;" + kRoseLine,
         0,
         On::Posix,
         Out::Captured,
         Hold::None,
         In::File,
         rose()},
        // A file under a write lease (Samba's oplocks, NFS delegations) is
        // readable once the holder lets go; it is no unopenable file.
        {"leased_file_read_once_holder_lets_go",
         {"leased.dst"},
         {{"leased.dst", rose()}},
         "leased;" + kRoseLine,
         0,
         On::Posix,
         Out::Captured,
         Hold::Lease},
        {"unreadable_file_exits_2",
         {"locked.dst"},
         {{"locked.dst", rose(), true}},
         "",
         2,
         On::Posix},

        // Windows opens "abc." as "abc" and a backslash separates directories.
        {"trailing_dot_opens_name_without_it",
         {"abc."},
         {{"abc", rose()}},
         "abc;" + kRoseLine,
         0,
         On::Windows},
        {"dot_backslash_opens_current_folder",
         {".\\rose.dst"},
         {{"rose.dst", rose()}},
         "se.dst;" + kRoseLine,
         0,
         On::Windows},
        {"name_backslash_path",
         {"designs\\rose.dst"},
         {{"designs/rose.dst", rose()}},
         "designs\\rose;" + kRoseLine,
         0,
         On::Windows},
        {"name_dot_in_backslash_path",
         {"old.set\\rose.dst"},
         {{"old.set/rose.dst", rose()}},
         "old\\rose.dst;" + kRoseLine,
         0,
         On::Windows},
        // Only a disk file is read: reading a device waits for good, and in
        // a batch loop over a folder that hangs the whole catalogue. The
        // files are there too, but the names are devices whatever the folder.
        {"aux_device_exits_2", {"aux.dst"}, {{"aux.dst", rose()}}, "", 2, On::Windows},
        {"com1_device_exits_2", {"com1.dst"}, {{"com1.dst", rose()}}, "", 2, On::Windows},
        {"com1_in_a_folder_exits_2",
         {"designs\\com1.dst"},
         {{"designs/com1.dst", rose()}},
         "",
         2,
         On::Windows},
        // A named pipe's server would see a client connect (exit 105).
        {"named_pipe_exits_2_without_connecting",
         {"\\\\.\\pipe\\vorlin-test"},
         {},
         "",
         2,
         On::Windows,
         Out::Captured,
         Hold::Pipe},
        {"con_device_at_a_console_exits_2",
         {"con.dst"},
         {{"con.dst", rose()}},
         "",
         2,
         On::Windows,
         Out::Captured,
         Hold::None,
         In::Console},
        // A name the ANSI code page cannot hold reaches the program best-fit
        // mapped ("reka"); opened by that form it would read the decoy, or
        // nothing. The display name stays the ANSI bytes.
        {"unheld_name_reads_its_own_file_not_lookalike",
         {kUnheldName},
         {{kUnheldName, rose()}, {"reka.dst", header("reka", "1", "1", "1", "1", "1")}},
         "reka;" + kRoseLine,
         0,
         On::Windows},
        {"unheld_name_without_lookalike_is_read",
         {"\xc4\x86wier\xc4\x87.dst"},
         {{"\xc4\x86wier\xc4\x87.dst", rose()}},
         "Cwierc;" + kRoseLine,
         0,
         On::Windows},
        {"held_open_for_writing_exits_2",
         {"held.dst"},
         {{"held.dst", rose()}},
         "",
         2,
         On::Windows,
         Out::Captured,
         Hold::Write},
        {"held_open_for_reading_is_read",
         {"held.dst"},
         {{"held.dst", rose()}},
         "held;" + kRoseLine,
         0,
         On::Windows,
         Out::Captured,
         Hold::Read},
    };

    // The argument is cut to 255 bytes before the file is opened.
    std::string name255 = std::string(251, 'r') + ".dst";
    v.push_back({"argument_cut_to_255_bytes",
                 {name255 + "EXTRA"},
                 {{name255, rose()}},
                 std::string(251, 'r') + ";" + kRoseLine,
                 0,
                 On::Posix});
    // Windows drops trailing spaces from a name, so the cut shows as a hit.
    std::string spaced = "rose.dst" + std::string(247, ' ');
    v.push_back({"argument_cut_to_255_bytes_before_open",
                 {spaced + "EXTRA"},
                 {{"rose.dst", rose()}},
                 "rose" + std::string(247, ' ') + ";" + kRoseLine,
                 0,
                 On::Windows});
    // A name opened by its UTF-16 form is cut to 255 code units.
    v.push_back({"unheld_name_cut_to_255_units_before_open",
                 {kUnheldName + std::string(247, ' ') + "EXTRA"},
                 {{kUnheldName, rose()}},
                 "reka" + std::string(247, ' ') + ";" + kRoseLine,
                 0,
                 On::Windows});

    // Code page 932 holds "い" in two bytes. The name that is opened is cut
    // where the first 255 bytes of its ANSI form end, whether or not the code
    // page holds the whole name (the "ř"), and a character that the cut
    // splits is dropped whole; the display name is the byte cut. Two folders
    // keep each component within Linux's 255 bytes.
    const std::string i60 = repeat("い", 60), i60_ansi = repeat("\x82\xa2", 60);
    const std::string stem = i60 + "\\" + i60 + "\\" + repeat("い", 6);
    const std::string unix_folders = i60 + "/" + i60 + "/";
    const std::string line =
        i60_ansi + "\\" + i60_ansi + "\\" + repeat("\x82\xa2", 6) + "\x82;" + kRoseLine;
    const std::string opened = unix_folders + repeat("い", 6);
    for (const std::string tail : {"い.dst", "いř.dst"}) {
        v.push_back({tail == "い.dst" ? "dbcs_name_cut_at_255_ansi_bytes"
                                      : "dbcs_unheld_name_cut_at_255_ansi_bytes",
                     {stem + tail},
                     {{opened, rose()}, {opened + tail, header("decoy", "1", "1", "1", "1", "1")}},
                     line,
                     0,
                     On::Windows});
        v.back().locale = "ja_JP.UTF-8";
    }

    // (+X, -X) in tenths of a millimetre: the exact sum of the two decoded
    // doubles, rounded to nearest, ties to even.
    const struct {
        const char *px, *mx, *width;
    } rounding[] = {{"125", "0", "12"}, {"135", "0", "14"}, {"123", "2", "13"},
                    {"1", "4", "1"},    {"4", "1", "1"},    {"2", "3", "0"},
                    {"3", "12", "1"},   {"12", "3", "1"},   {"425", "425", "85"}};
    for (const auto &r : rounding) {
        v.push_back({std::string("rounding_") + r.px + "_" + r.mx,
                     {"r.dst"},
                     {{"r.dst", header("r", "1", r.px, r.mx, r.mx, r.px)}},
                     std::string("r;") + r.width + " x " + r.width + "mm;1;\r\n",
                     0});
    }
    return v;
}

std::string env(const char *name, const char *fallback = "") {
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string dirname(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct Outcome {
    std::string out, err;
    int status = -1;
    bool timed_out = false;
};

// Longer than any run takes, even a first one under wine; a run that hangs
// is killed and reported.
constexpr int kDeadlineMs = 20000;

constexpr int kSizeLimit = 1024;

// The child's standard input, and what must stay open while it runs.
struct Input {
    int fd = -1;
    int keep = -1;
};

Input make_input(In from, const std::string &bytes) {
    Input in;
    if (from == In::Null) {
        in.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (from == In::Console) {
        // The terminal's master stays open: a hung-up terminal would read
        // end of file and hide a read that waits.
        in.keep = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (in.keep >= 0 && grantpt(in.keep) == 0 && unlockpt(in.keep) == 0)
            in.fd = open(ptsname(in.keep), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else if (from == In::File) {
        char name[] = "/tmp/vorlin-stdin.XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            unlink(name);
            if (write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size() &&
                lseek(fd, 0, SEEK_SET) == 0)
                in.fd = fd;
            else
                close(fd);
        }
    } else {
        int p[2];
        if (pipe2(p, O_CLOEXEC) == 0) {
            // Fits in the pipe's buffer, so writing cannot block.
            if (write(p[1], bytes.data(), bytes.size()) == (ssize_t)bytes.size())
                in.fd = p[0];
            else
                close(p[0]);
            close(p[1]);
        }
    }
    return in;
}

// Fills a pipe whose write end is non-blocking; returns the bytes it took.
size_t fill(int fd) {
    static const char block[4096] = {};
    size_t put = 0;
    for (size_t n = sizeof block; n > 0; n /= 2) {
        ssize_t k;
        while ((k = write(fd, block, n)) > 0)
            put += (size_t)k;
    }
    return put;
}

// Runs argv in dir with stdout and stderr sent to files beside it (or
// stdout to /dev/full, closed, a pipe nobody reads, or a full non-blocking
// pipe that is drained only after a while), waits, and reads them back.
Outcome spawn(const std::vector<std::string> &argv, const std::string &dir, Out stdout_to,
              const Input &in, const char *locale) {
    const std::string out_path = dir + ".stdout", err_path = dir + ".stderr";
    int out = -1;
    int gone[2] = {-1, -1}, drain = -1;
    size_t filler = 0;
    switch (stdout_to) {
    case Out::Captured:
        out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
    case Out::Full:
        out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case Out::Closed:
        break;
    case Out::SizeLimit:
        out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0 && write(out, std::string(kSizeLimit, 'x').data(), kSizeLimit) != kSizeLimit) {
            close(out);
            out = -1;
        }
        break;
    case Out::NonBlocking:
        if (pipe2(gone, O_CLOEXEC | O_NONBLOCK) == 0) {
            filler = fill(gone[1]);
            drain = gone[0];
            out = gone[1];
        }
        break;
    case Out::NoReader:
        if (pipe2(gone, O_CLOEXEC) == 0) {
            close(gone[0]);
            out = gone[1];
        }
        break;
    }
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if ((out < 0 && stdout_to != Out::Closed) || err < 0 || in.fd < 0) {
        ADD_FAILURE() << "cannot set up the standard streams: " << std::strerror(errno);
        return {};
    }

    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // so that a hung run can be killed with all it started
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        (void)signal(SIGPIPE, SIG_DFL); // the command must ignore these itself
        (void)signal(SIGXFSZ, SIG_DFL);
        if (locale)
            setenv("LANG", locale, 1);
        if (stdout_to == Out::SizeLimit) {
            struct rlimit limit = {kSizeLimit, kSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        dup2(in.fd, 0);
        if (out < 0)
            close(1);
        else
            dup2(out, 1);
        dup2(err, 2);
        for (int fd = 3; fd < 256; fd++)
            close(fd);
        execvp(args[0], args.data());
        _exit(127);
    }
    for (int fd : {out, err})
        if (fd >= 0)
            close(fd);
    Outcome r;
    if (pid < 0) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(errno);
        return r;
    }
    // The reader of a non-blocking pipe comes back only after a while, long
    // enough for the run to have met the full pipe.
    std::string drained;
    auto drain_some = [&] {
        char buf[65536];
        ssize_t k;
        while ((k = read(drain, buf, sizeof buf)) > 0)
            drained.append(buf, (size_t)k);
    };
    pid_t done = 0;
    for (int waited = 0; done == 0 && waited < kDeadlineMs; waited++) {
        done = waitpid(pid, &r.status, WNOHANG);
        if (drain >= 0 && waited >= 200)
            drain_some();
        if (done == 0)
            usleep(1000);
    }
    if (done == 0) {
        r.timed_out = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &r.status, 0);
    }
    if (drain >= 0) {
        drain_some();
        close(drain);
        r.out = drained.size() >= filler ? drained.substr(filler) : "(the filler was lost)";
    }
    if (stdout_to == Out::Captured)
        r.out = slurp(out_path);
    if (stdout_to == Out::SizeLimit)
        r.out = slurp(out_path).substr(0, kSizeLimit) == std::string(kSizeLimit, 'x')
                    ? slurp(out_path).substr(kSizeLimit)
                    : "(the file below the limit changed)";
    r.err = slurp(err_path);
    return r;
}

// Takes a write lease on path in a process of its own, as a file server
// does, and gives it up as soon as the kernel says that someone wants the
// file. Returns the holder once the lease is held, or -1.
pid_t hold_lease(const std::string &path) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        sigprocmask(SIG_BLOCK, &io, nullptr);
        int fd = open(path.c_str(), O_RDONLY);
        char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        const struct timespec deadline = {kDeadlineMs / 1000, 0};
        if (!held || sigtimedwait(&io, nullptr, &deadline) != SIGIO)
            _exit(1);
        _exit(fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 1);
    }
    close(ready[1]);
    char held = 0;
    if (pid > 0 && (read(ready[0], &held, 1) != 1 || !held)) {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(ready[0]);
    return pid;
}

std::string describe(const Outcome &r) {
    const int status = r.status;
    std::ostringstream s;
    if (r.timed_out)
        s << "still running after " << kDeadlineMs << " ms";
    else if (WIFEXITED(status))
        s << "exit " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "signal " << WTERMSIG(status);
    return s.str();
}

std::string make_temp_dir() {
    char tmpl[] = "/tmp/vorlin-e2e.XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    chmod(tmpl, 0755); // an unprivileged uid runs the copied binary from here
    return tmpl;
}

TEST(EndToEnd, Table) {
    const std::string program = env("VORLIN", VORLIN_DEFAULT);
    std::vector<std::string> emulator;
    std::istringstream words(env("VORLIN_EMULATOR"));
    for (std::string word; words >> word;)
        emulator.push_back(word);
    const bool windows = ends_with(program, ".exe");
    const bool root = geteuid() == 0;
    const std::string top = make_temp_dir();

    // An unprivileged uid may not reach the build tree, so it runs a copy.
    std::string copy = top + "/vorlin-copy";
    std::filesystem::copy_file(program, copy);
    chmod(copy.c_str(), 0755);

    int serial = 0;
    for (const EndToEndLine &row : lines()) {
        if (row.on == (windows ? On::Posix : On::Windows))
            continue;
        SCOPED_TRACE(row.name);
        std::string dir = top + "/" + std::to_string(serial++);
        std::filesystem::create_directory(dir);
        chmod(dir.c_str(), 0755);
        bool unreadable = false;
        for (const File &f : row.files) {
            std::filesystem::create_directories(dirname(dir + "/" + f.path));
            if (f.fifo)
                ASSERT_EQ(mkfifo((dir + "/" + f.path).c_str(), 0644), 0);
            else if (!ends_with(f.path, "/"))
                std::ofstream(dir + "/" + f.path, std::ios::binary) << f.bytes;
            if (f.unreadable) {
                chmod((dir + "/" + f.path).c_str(), 0);
                unreadable = true;
            }
        }

        // A wrapper is a program of this machine: the emulator comes after it.
        std::vector<std::string> argv;
        if (unreadable && root) {
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            argv.insert(argv.end(), emulator.begin(), emulator.end());
            argv.push_back(copy);
        } else if (row.hold == Hold::Read || row.hold == Hold::Write || row.hold == Hold::Pipe) {
            const char *how = row.hold == Hold::Write  ? "write"
                              : row.hold == Hold::Pipe ? "pipe"
                                                       : "read";
            argv = emulator;
            argv.insert(argv.end(), {dirname(program) + "/hold_open.exe", how});
        } else {
            argv = emulator;
            argv.push_back(program);
        }
        argv.insert(argv.end(), row.args.begin(), row.args.end());

        pid_t holder = -1;
        if (row.hold == Hold::Lease) {
            holder = hold_lease(dir + "/" + row.files[0].path);
            ASSERT_GT(holder, 0) << "cannot take a write lease: " << std::strerror(errno);
        }
        Input in = make_input(row.stdin_from, row.input);
        if (row.locale) {
            locale_t l = newlocale(LC_ALL_MASK, row.locale, (locale_t)0);
            ASSERT_TRUE(l) << row.locale << " is not generated: localedef -i ja_JP -f UTF-8 "
                           << row.locale;
            freelocale(l);
        }
        Outcome r = spawn(argv, dir, row.stdout_to, in, row.locale);
        if (holder > 0) {
            int status = 0;
            waitpid(holder, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the lease holder was never asked to let go";
        }
        for (int fd : {in.fd, in.keep})
            if (fd >= 0)
                close(fd);
        EXPECT_EQ(describe(r), "exit " + std::to_string(row.exit));
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

} // namespace
