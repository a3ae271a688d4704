// SPDX-License-Identifier: MIT
// Runs the built command from a table: argv, files, expected stdout bytes,
// exit code, and always an empty stderr. VORLIN names the program (default:
// this build's), VORLIN_EMULATOR the command to run it under, split at
// spaces (wine, or qemu-user for a cross build); a name ending in ".exe"
// selects the Windows rows.
#include "page.h"
#include "stitches.h"
#include "thumbnail.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// SizeLimit: a file already at the size limit (RLIMIT_FSIZE) of the run.
// NonBlocking: a pipe that another program made non-blocking, full when the
// run starts and drained a little later.
enum class Out { Captured, Full, Closed, NoReader, SizeLimit, NonBlocking };
enum class On { Both, Posix, Windows };
// LatePipe: a pipe whose writer writes only after a while.
enum class In { Null, Console, Pipe, LatePipe, File };
// Another program holds the row's first file: open for reading or writing,
// or as the server of the named pipe that the argument names (Windows,
// through hold_open.exe), or under a write lease that it gives up when told
// to (POSIX).
enum class Hold { None, Read, Write, Pipe, Lease };

struct File {
    std::string path; // '/' separates directories; a path ending in '/' is a directory
    std::string bytes;
    bool unreadable = false;
    bool fifo = false;  // a FIFO, with no writer unless fed
    bool fed = false;   // the FIFO's writer holds it open, bytes written
    std::string link{}; // a symbolic link to this path (a folder's: a junction, to wine)
    unsigned dos = 0;   // Windows: FILE_ATTRIBUTE_ bits, kept where wine keeps them
};

struct Row {
    std::string name;
    std::vector<std::string> args;
    std::vector<File> files;
    std::string out;
    int exit;
    On on = On::Both;
    Out stdout_to = Out::Captured;
    Hold hold = Hold::None;
    In stdin_from = In::Null;     // Console: a terminal nobody types at
    std::string input{};          // with In::Pipe, LatePipe or File, what it holds
    const char *locale = nullptr; // LANG of the run, where it is not C.UTF-8
    int room = 0;                 // with Out::SizeLimit, the bytes the limit leaves
    bool catalogue = false;       // runs vorlin-catalogue, not vorlin
    std::string err{};            // what standard error must hold
    int descriptors = 0;          // the run's limit on open descriptors, where not 0
    bool errors_gone = false;     // standard error a pipe that nobody reads
    int let_go_ms = 0;            // with Hold::Lease, how long the holder keeps it once asked
    int memory_kib = 0;           // the run's limit on its address space, where not 0
    bool on_drive_t = false;      // Windows: the run's folder is drive T:'s root
};

// What a run may not have, or how far it may go.
struct Limits {
    int descriptors = 0;      // RLIMIT_NOFILE, where not 0
    int memory_kib = 0;       // RLIMIT_AS, where not 0
    bool errors_gone = false; // standard error a pipe with no reader
    bool no_proc = false;     // /proc hidden (root only, in a mount namespace of its own)
    std::string preload{};    // LD_PRELOAD of the run
    // Folders mounted again inside themselves: each first at second (root
    // only, in a mount namespace of its own).
    std::vector<std::pair<std::string, std::string>> binds{};
};

std::string right(const std::string &text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
}

// A standard DST header, each value given as the text of its field.
std::string header(const std::string &label, const std::string &st, const std::string &px,
                   const std::string &mx, const std::string &py, const std::string &my,
                   const std::string &co = "1") {
    std::string h = "LA:" + label + std::string(16 - label.size(), ' ') + "\r";
    h += "ST:" + right(st, 7) + "\rCO:" + right(co, 3) + "\r";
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

const std::string kRoseAfterName = "85 x 92mm;12345;\r\n";

// The readdir stand-in, where the programs are linked so that it can be
// loaded; "" where not.
#ifdef VORLIN_UNKNOWN_TYPES
const char *const kUnknownTypes = VORLIN_UNKNOWN_TYPES;
#else
const char *const kUnknownTypes = "";
#endif

#ifdef VORLIN_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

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

// count designs named 000, 001, ... with tail after the number, and their
// lines, in order.
void add_numbered_roses(Row &row, int count, const std::string &tail = "") {
    for (int k = 0; k < count; k++) {
        std::string name = std::to_string(k);
        name.insert(0, 3 - name.size(), '0');
        name += tail;
        row.files.push_back({name + ".dst", rose()});
        row.out.append(name).append(";").append(kRoseAfterName);
    }
}

std::vector<Row> rows() {
    std::vector<Row> v = {
        {.name = "summary",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "rose;" + kRoseAfterName,
         .exit = 0},
        {.name = "committed_sample",
         .args = {"rose.dst"},
         .files = {{"rose.dst", slurp(VORLIN_SOURCE_DIR "/samples/rose.dst")}},
         .out = "rose;38 x 38mm;62;\r\n",
         .exit = 0},
        {.name = "second_argument_ignored",
         .args = {"rose.dst", "other.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "rose;" + kRoseAfterName,
         .exit = 0},
        {.name = "option_like_name",
         .args = {"--help"},
         .files = {{"--help", rose()}},
         .out = "--help;" + kRoseAfterName,
         .exit = 0},
        {.name = "dash_is_a_file_name",
         .args = {"-"},
         .files = {{"-", rose()}},
         .out = "-;" + kRoseAfterName,
         .exit = 0},
        {.name = "non_utf8_name_passes_through",
         .args = {"r\xf8se.dst"},
         .files = {{"r\xf8se.dst", rose()}},
         .out = "r\xf8se;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        // Wine hands a UTF-8 argument over in the ANSI code page (1252 for
        // C.UTF-8); those bytes reach the output unconverted.
        {.name = "ansi_name_passes_through",
         .args = {"r\xc3\xb8se.dst"},
         .files = {{"r\xc3\xb8se.dst", rose()}},
         .out = "r\xf8se;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},

        {.name = "no_argument", .args = {}, .files = {}, .out = "", .exit = 1},
        {.name = "empty_argument",
         .args = {""},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1},
        {.name = "missing_file", .args = {"none.dst"}, .files = {}, .out = "", .exit = 2},
        {.name = "directory",
         .args = {"dir.dst"},
         .files = {{"dir.dst/", ""}},
         .out = "",
         .exit = 2},
        {.name = "empty_file", .args = {"e.dst"}, .files = {{"e.dst", ""}}, .out = "", .exit = 2},
        {.name = "file_of_255_bytes",
         .args = {"short.dst"},
         .files = {{"short.dst", rose().substr(0, 255)}},
         .out = "",
         .exit = 2},
        {.name = "file_of_256_bytes",
         .args = {"exact.dst"},
         .files = {{"exact.dst", rose().substr(0, 256)}},
         .out = "exact;" + kRoseAfterName,
         .exit = 0},
        // Only the first 256 bytes are read: a field after them is not seen.
        {.name = "field_after_256_ignored",
         .args = {"long.dst"},
         .files = {{"long.dst", padded("", 300) + "ST:  12345"}},
         .out = "long;0 x 0mm;0;\r\n",
         .exit = 0},

        {.name = "missing_fields_decode_to_zero",
         .args = {"blank.dst"},
         .files = {{"blank.dst", padded("")}},
         .out = "blank;0 x 0mm;0;\r\n",
         .exit = 0},
        {.name = "value_past_header_end",
         .args = {"end.dst"},
         .files = {{"end.dst", padded(padded("", 250) + "+X:123")}},
         .out = "end;1230 x 0mm;0;\r\n",
         .exit = 0},
        {.name = "negative_width",
         .args = {"n.dst"},
         .files = {{"n.dst", header("n", "1", "-12", "0", "0", "0")}},
         .out = "n;-29 x 0mm;1;\r\n",
         .exit = 0},
        // The count is written exactly, truncated toward zero, whatever its
        // sign: "-5" reads -25.
        {.name = "negative_stitch_count_written_exactly",
         .args = {"n.dst"},
         .files = {{"n.dst", header("n", "-5", "0", "0", "0", "0")}},
         .out = "n;0 x 0mm;-25;\r\n",
         .exit = 0},
        {.name = "lone_minus_rounds_to_zero",
         .args = {"n.dst"},
         .files = {{"n.dst", header("n", "1", "-", "0", "0", "0")}},
         .out = "n;0 x 0mm;1;\r\n",
         .exit = 0},
        {.name = "negative_minus_x",
         .args = {"n.dst"},
         .files = {{"n.dst", header("n", "1", "425", "-12", "0", "0")}},
         .out = "n;14 x 0mm;1;\r\n",
         .exit = 0},

        // The label holds the key's letters: a search that took the first
        // match anywhere would read the label as the stitch count.
        {.name = "line_start_key_beats_star_dst_label",
         .args = {"Star.DST"},
         .files = {{"Star.DST", header("Star.DST", "2104", "300", "296", "285", "285")}},
         .out = "Star;60 x 57mm;2104;\r\n",
         .exit = 0},
        {.name = "line_start_key_beats_star_label",
         .args = {"s.dst"},
         .files = {{"s.dst", header("STAR", "12345", "1", "1", "1", "1")}},
         .out = "s;0 x 0mm;12345;\r\n",
         .exit = 0},
        {.name = "star_label_read_when_no_field_starts_a_line",
         .args = {"s.dst"},
         .files = {{"s.dst", padded("LA:STAR")}},
         .out = "s;0 x 0mm;34000000;\r\n",
         .exit = 0},
        {.name = "space_separated_fields_take_first_match",
         .args = {"s.dst"},
         .files = {{"s.dst", padded("LA:STAR          ST:  12345 +X:  425 -X:  425")}},
         .out = "s;85 x 0mm;34000000;\r\n",
         .exit = 0},

        // A failed write must not pass for success, and a reader that has
        // gone must not kill the process with SIGPIPE.
        {.name = "full_disk_exits_3",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::Full},
        {.name = "closed_stdout_exits_3",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::Closed},
        {.name = "gone_reader_exits_3_not_killed",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::NoReader},
        // EAGAIN from an output that another program made non-blocking
        // only means "not yet": the line must not be cut short.
        {.name = "full_non_blocking_pipe_gets_whole_line",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "rose;" + kRoseAfterName,
         .exit = 0,
         .stdout_to = Out::NonBlocking},
        {.name = "file_size_limit_exits_3_not_killed",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .on = On::Posix,
         .stdout_to = Out::SizeLimit},
        // The limit takes the CR and refuses the LF: a write that took part
        // of a piece is no success.
        {.name = "size_limit_short_of_last_byte_exits_3",
         .args = {"rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "rose;85 x 92mm;12345;\r",
         .exit = 3,
         .on = On::Posix,
         .stdout_to = Out::SizeLimit,
         .room = 22},

        // On POSIX a backslash is an ordinary byte of a file name.
        {.name = "trailing_dot_opens_name_as_given",
         .args = {"abc."},
         .files = {{"abc.", rose()}},
         .out = "abc;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        {.name = "backslash_is_part_of_posix_name",
         .args = {".\\rose.dst"},
         .files = {{".\\rose.dst", rose()}},
         .out = "se.dst;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        {.name = "name_drive_path",
         .args = {"C:\\designs\\rose.dst"},
         .files = {{"C:\\designs\\rose.dst", rose()}},
         .out = "C:\\designs\\rose;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        {.name = "name_dot_in_drive_path",
         .args = {"C:\\old.set\\rose.dst"},
         .files = {{"C:\\old.set\\rose.dst", rose()}},
         .out = "C:\\old\\rose.dst;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        // Opening a FIFO waits for a writer; one that never comes must not
        // hang a catalogue. A pipe that does hold a header is read.
        {.name = "fifo_without_writer_exits_2",
         .args = {"f.dst"},
         .files = {{.path = "f.dst", .bytes = "", .fifo = true}},
         .out = "",
         .exit = 2,
         .on = On::Posix},
        {.name = "fifo_with_writer_is_read",
         .args = {"f.dst"},
         .files = {{.path = "f.dst", .bytes = rose(), .fifo = true, .fed = true}},
         .out = "f;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix},
        {.name = "stdin_pipe_is_read",
         .args = {"/dev/stdin"},
         .files = {},
         .out = "/dev/stdin;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .stdin_from = In::Pipe,
         .input = rose()},
        // The read waits for a writer that is there but slow.
        {.name = "late_writer_pipe_is_read",
         .args = {"/dev/stdin"},
         .files = {},
         .out = "/dev/stdin;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .stdin_from = In::LatePipe,
         .input = rose()},
        // A device is no design: opening a terminal can wait for good, and
        // opening a serial port resets what hangs on it.
        {.name = "terminal_master_exits_2",
         .args = {"/dev/ptmx"},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Posix},
        {.name = "null_device_exits_2",
         .args = {"/dev/null"},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Posix},
        {.name = "zero_device_exits_2",
         .args = {"/dev/zero"},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Posix},
        {.name = "regular_file_as_stdin_is_read",
         .args = {"/dev/stdin"},
         .files = {},
         .out = "/dev/stdin;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .stdin_from = In::File,
         .input = rose()},
        // A file under a write lease (Samba's oplocks, NFS delegations) is
        // readable once the holder lets go; it is no unopenable file.
        {.name = "leased_file_read_once_holder_lets_go",
         .args = {"leased.dst"},
         .files = {{"leased.dst", rose()}},
         .out = "leased;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .hold = Hold::Lease},
        {.name = "unreadable_file_exits_2",
         .args = {"locked.dst"},
         .files = {{.path = "locked.dst", .bytes = rose(), .unreadable = true}},
         .out = "",
         .exit = 2,
         .on = On::Posix},

        // Windows opens "abc." as "abc" and a backslash separates directories.
        {.name = "trailing_dot_opens_name_without_it",
         .args = {"abc."},
         .files = {{"abc", rose()}},
         .out = "abc;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "dot_backslash_opens_current_folder",
         .args = {".\\rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "se.dst;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "name_backslash_path",
         .args = {"designs\\rose.dst"},
         .files = {{"designs/rose.dst", rose()}},
         .out = "designs\\rose;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "name_dot_in_backslash_path",
         .args = {"old.set\\rose.dst"},
         .files = {{"old.set/rose.dst", rose()}},
         .out = "old\\rose.dst;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        // Only a disk file is read: reading a device waits for good, and in
        // a batch loop over a folder that hangs the whole catalogue. The
        // files are there too, but the names are devices whatever the folder.
        {.name = "aux_device_exits_2",
         .args = {"aux.dst"},
         .files = {{"aux.dst", rose()}},
         .out = "",
         .exit = 2,
         .on = On::Windows},
        {.name = "com1_device_exits_2",
         .args = {"com1.dst"},
         .files = {{"com1.dst", rose()}},
         .out = "",
         .exit = 2,
         .on = On::Windows},
        {.name = "com1_in_a_folder_exits_2",
         .args = {"designs\\com1.dst"},
         .files = {{"designs/com1.dst", rose()}},
         .out = "",
         .exit = 2,
         .on = On::Windows},
        // A pipe that no name check can tell, a FIFO of the drive Z:, is
        // refused by its handle's type: its one read could wait for good.
        {.name = "fifo_on_a_drive_exits_2",
         .args = {"f.dst"},
         .files = {{.path = "f.dst", .bytes = rose(), .fifo = true, .fed = true}},
         .out = "",
         .exit = 2,
         .on = On::Windows},
        // A named pipe's server would see a client connect (exit 105).
        {.name = "named_pipe_exits_2_without_connecting",
         .args = {"\\\\.\\pipe\\vorlin-test"},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Windows,
         .hold = Hold::Pipe},
        // A drive's file named through the device namespace is a file.
        {.name = "drive_path_in_device_namespace_is_read",
         .args = {"\\\\.\\@DIR@\\rose.dst"},
         .files = {{"rose.dst", rose()}},
         .out = "\\\\@PATH@\\rose.dst;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "con_device_at_a_console_exits_2",
         .args = {"con.dst"},
         .files = {{"con.dst", rose()}},
         .out = "",
         .exit = 2,
         .on = On::Windows,
         .stdin_from = In::Console},
        // A name the ANSI code page cannot hold reaches the program best-fit
        // mapped ("reka"); opened by that form it would read the decoy, or
        // nothing. The display name stays the ANSI bytes.
        {.name = "unheld_name_reads_its_own_file_not_lookalike",
         .args = {kUnheldName},
         .files = {{kUnheldName, rose()}, {"reka.dst", header("reka", "1", "1", "1", "1", "1")}},
         .out = "reka;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "unheld_name_without_lookalike_is_read",
         .args = {"\xc4\x86wier\xc4\x87.dst"},
         .files = {{"\xc4\x86wier\xc4\x87.dst", rose()}},
         .out = "Cwierc;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows},
        {.name = "held_open_for_writing_exits_2",
         .args = {"held.dst"},
         .files = {{"held.dst", rose()}},
         .out = "",
         .exit = 2,
         .on = On::Windows,
         .hold = Hold::Write},
        {.name = "held_open_for_reading_is_read",
         .args = {"held.dst"},
         .files = {{"held.dst", rose()}},
         .out = "held;" + kRoseAfterName,
         .exit = 0,
         .on = On::Windows,
         .hold = Hold::Read},
    };

    // A name in the device namespace is opened as it stands: the check must
    // see it so, in any of its spellings. The ports are stand-ins, watched
    // for opens (VORLIN_PORT_STANDINS); a pipe's server (hold_open.exe)
    // would see a client connect (exit 105).
    const struct {
        const char *name, *arg;
        Hold hold;
    } namespaced[] = {
        {"verbatim_com1_exits_2_unopened", "\\\\?\\COM1", Hold::None},
        {"forward_slash_verbatim_com1_exits_2_unopened", "//?/com1", Hold::None},
        {"verbatim_lpt1_exits_2_unopened", "\\\\?\\LPT1", Hold::None},
        {"verbatim_pipe_exits_2_without_connecting", "\\\\?\\pipe\\vorlin-test", Hold::Pipe},
        {"forward_slash_verbatim_pipe_exits_2_without_connecting", "//?/pipe/vorlin-test",
         Hold::Pipe},
        {"nt_pipe_exits_2_without_connecting", "\\??\\pipe\\vorlin-test", Hold::Pipe},
        {"globalroot_pipe_exits_2_without_connecting",
         "\\\\?\\GLOBALROOT\\Device\\NamedPipe\\vorlin-test", Hold::Pipe},
        {"lower_case_globalroot_pipe_exits_2_without_connecting",
         "\\\\?\\globalroot\\device\\namedpipe\\vorlin-test", Hold::Pipe},
    };
    for (const auto &n : namespaced)
        v.push_back({.name = n.name,
                     .args = {n.arg},
                     .files = {},
                     .out = "",
                     .exit = 2,
                     .on = On::Windows,
                     .hold = n.hold});

    // Display names: the first dot and up to three bytes after it go,
    // wherever the dot is. The file is opened by the name as given.
    const struct {
        const char *name, *arg, *display;
    } names[] = {
        {"name_without_dot", "rose", "rose"},
        {"name_a_b", "a.b", "a"},
        {"name_two_dots", "rose.design.dst", "roseign.dst"},
        {"name_short_first_ext", "a.b.dst", "ast"},
        {"name_only_extension", ".dst", ""},
        {"name_dot_in_directory", "old.set/rose.dst", "old/rose.dst"},
    };
    for (const auto &n : names)
        v.push_back({.name = n.name,
                     .args = {n.arg},
                     .files = {{n.arg, rose()}},
                     .out = n.display + (";" + kRoseAfterName),
                     .exit = 0});

    // The argument is cut to 255 bytes before the file is opened.
    std::string name255 = std::string(251, 'r') + ".dst";
    v.push_back({.name = "argument_cut_to_255_bytes",
                 .args = {name255 + "EXTRA"},
                 .files = {{name255, rose()}},
                 .out = std::string(251, 'r') + ";" + kRoseAfterName,
                 .exit = 0,
                 .on = On::Posix});
    // Windows drops trailing spaces from a name, so the cut shows as a hit.
    std::string spaced = "rose.dst" + std::string(247, ' ');
    v.push_back({.name = "argument_cut_to_255_bytes_before_open",
                 .args = {spaced + "EXTRA"},
                 .files = {{"rose.dst", rose()}},
                 .out = "rose" + std::string(247, ' ') + ";" + kRoseAfterName,
                 .exit = 0,
                 .on = On::Windows});
    // A name the code page cannot hold, exactly 255 ANSI bytes long, is
    // opened whole: "ř" is one byte there, two in UTF-8.
    const std::string f100 = std::string(100, 'f');
    const std::string e149 = std::string(149, 'e');
    v.push_back({.name = "unheld_name_of_255_ansi_bytes_is_read",
                 .args = {f100 + "\\" + kUnheldName.substr(0, 2) + e149 + ".dst"},
                 .files = {{f100 + "/" + kUnheldName.substr(0, 2) + e149 + ".dst", rose()}},
                 .out = f100 + "\\r" + e149 + ";" + kRoseAfterName,
                 .exit = 0,
                 .on = On::Windows});
    // A name opened by its UTF-16 form is cut to 255 code units.
    v.push_back({.name = "unheld_name_cut_to_255_units_before_open",
                 .args = {kUnheldName + std::string(247, ' ') + "EXTRA"},
                 .files = {{kUnheldName, rose()}},
                 .out = "reka" + std::string(247, ' ') + ";" + kRoseAfterName,
                 .exit = 0,
                 .on = On::Windows});

    // Code page 932 holds "い" in two bytes. The name that is opened is cut
    // where the first 255 bytes of its ANSI form end, whether or not the code
    // page holds the whole name (the "ř"), and a character that the cut
    // splits is dropped whole; the display name is the byte cut. Two folders
    // keep each component within Linux's 255 bytes.
    const std::string i60 = repeat("い", 60), i60_ansi = repeat("\x82\xa2", 60);
    const std::string stem = i60 + "\\" + i60 + "\\" + repeat("い", 6);
    const std::string unix_folders = i60 + "/" + i60 + "/";
    const std::string line =
        i60_ansi + "\\" + i60_ansi + "\\" + repeat("\x82\xa2", 6) + "\x82;" + kRoseAfterName;
    const std::string opened = unix_folders + repeat("い", 6);
    for (const std::string tail : {"い.dst", "いř.dst"}) {
        v.push_back(
            {.name = tail == "い.dst" ? "dbcs_name_cut_at_255_ansi_bytes"
                                      : "dbcs_unheld_name_cut_at_255_ansi_bytes",
             .args = {stem + tail},
             .files = {{opened, rose()}, {opened + tail, header("decoy", "1", "1", "1", "1", "1")}},
             .out = line,
             .exit = 0,
             .on = On::Windows});
        v.back().locale = "ja_JP.UTF-8";
    }

    // The 255-byte cut leaves "com1" and a lone lead byte: the name checked
    // and the name opened must be one, and it is the port's.
    const std::string folder = std::string(249, 'f');
    v.push_back({.name = "dbcs_cut_to_com1_exits_2_unopened",
                 .args = {folder + "\\com1い.dst"},
                 .files = {{folder + "/", ""}},
                 .out = "",
                 .exit = 2,
                 .on = On::Windows,
                 .locale = "ja_JP.UTF-8"});

    // vorlin-catalogue: what it tells of a folder it cannot read or an
    // output it cannot write, in one line, and its exit code.
    const std::string unread = "vorlin-catalogue: cannot read the folder ";
    const std::string unwritten = "vorlin-catalogue: the catalogue could not be written\n";
    // A reason in {{ }} is the system's: on POSIX the text given (musl's and
    // glibc's alike), any where none is given; on Windows, any.
    const std::string usage = "usage: vorlin-catalogue [--stitches | --audit | --html | --csv] "
                              "[--hoop WxH[,WxH...]] [--trim-jumps N] [-r] [FOLDER]\n";
    const std::vector<Row> catalogue_rows = {
        {.name = "catalogue_of_current_folder",
         .args = {},
         .files = {{"b.dst", rose()}, {"a.DST", rose()}, {"c.txt", rose()}},
         .out = "a;" + kRoseAfterName + "b;" + kRoseAfterName,
         .exit = 0},
        {.name = "catalogue_of_empty_folder_is_empty",
         .args = {"empty"},
         .files = {{"empty/", ""}},
         .out = "",
         .exit = 0},
        {.name = "catalogue_names_what_gives_no_line",
         .args = {"d"},
         .files = {{"d/short.dst", rose().substr(0, 255)}, {"d/x.dst", rose()}},
         .out = "x;" + kRoseAfterName,
         .exit = 0,
         .err = "not catalogued: short.dst\n"},
        {.name = "catalogue_of_missing_folder_exits_2",
         .args = {"none"},
         .files = {},
         .out = "",
         .exit = 2,
         .err = unread + "none: {{No such file or directory}}\n"},
        // The message names it whole, whatever its length.
        {.name = "catalogue_of_folder_name_of_100000_bytes_exits_2",
         .args = {std::string(100000, 'f')},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Posix,
         .err = unread + std::string(100000, 'f') + ": {{}}\n"},
        {.name = "catalogue_of_a_file_exits_2",
         .args = {"x.dst"},
         .files = {{"x.dst", rose()}},
         .out = "",
         .exit = 2,
         .err = unread + "x.dst: {{Not a directory}}\n"},
        {.name = "catalogue_of_unreadable_folder_exits_2",
         .args = {"locked"},
         .files = {{.path = "locked/", .bytes = "", .unreadable = true}},
         .out = "",
         .exit = 2,
         .on = On::Posix,
         .err = unread + "locked: {{Permission denied}}\n"},
        // The rest is catalogued all the same, and the exit tells.
        {.name = "catalogue_of_unreadable_subfolder_exits_2",
         .args = {"-r"},
         .files = {{"x.dst", rose()}, {.path = "locked/", .bytes = "", .unreadable = true}},
         .out = "x;" + kRoseAfterName,
         .exit = 2,
         .on = On::Posix,
         .err = unread + "locked: {{Permission denied}}\n"},
        {.name = "catalogue_of_fifo_exits_2_at_once",
         .args = {"f"},
         .files = {{.path = "f", .bytes = "", .fifo = true}},
         .out = "",
         .exit = 2,
         .on = On::Posix,
         .err = unread + "f: {{Not a directory}}\n"},
        {.name = "catalogue_of_com1_exits_2_unopened",
         .args = {"COM1"},
         .files = {},
         .out = "",
         .exit = 2,
         .on = On::Windows,
         .err = unread + "COM1: {{}}\n"},
        {.name = "catalogue_to_full_disk_exits_3",
         .args = {},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::Full,
         .err = unwritten},
        {.name = "catalogue_to_closed_stdout_exits_3",
         .args = {},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::Closed,
         .err = unwritten},
        {.name = "catalogue_to_gone_reader_exits_3_not_killed",
         .args = {},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 3,
         .stdout_to = Out::NoReader,
         .err = unwritten},
        {.name = "catalogue_unknown_option_exits_1",
         .args = {"-x"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: unknown option -x\n" + usage},
        {.name = "catalogue_of_two_folders_exits_1",
         .args = {"a", "b"},
         .files = {{"a/", ""}, {"b/", ""}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: two folders, a and b: give one\n" + usage},
        {.name = "catalogue_of_two_forms_exits_1",
         .args = {"--audit", "--html"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: two forms, --audit and --html: give one\n" + usage},
        {.name = "catalogue_of_two_forms_apart_exits_1",
         .args = {"--stitches", "-r", "--audit", "--stitches"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: two forms, --stitches and --audit: give one\n" + usage},
        {.name = "catalogue_of_two_hoop_lists_exits_1",
         .args = {"--csv", "--hoop", "100x100", "--hoop", "130x180"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: two hoop lists, 100x100 and 130x180: give one\n" + usage},
        {.name = "catalogue_of_two_trim_counts_exits_1",
         .args = {"--trim-jumps", "3", "--csv", "--trim-jumps", "4"},
         .files = {{"rose.dst", rose()}},
         .out = "",
         .exit = 1,
         .err = "vorlin-catalogue: two counts of --trim-jumps, 3 and 4: give one\n" + usage},
        {.name = "catalogue_help_after_double_dash_is_a_folder",
         .args = {"--", "--help"},
         .files = {{"--help/x.dst", rose()}},
         .out = "x;" + kRoseAfterName,
         .exit = 0},
        {.name = "catalogue_folder_after_double_dash",
         .args = {"--", "-r"},
         .files = {{"-r/x.dst", rose()}},
         .out = "x;" + kRoseAfterName,
         .exit = 0},
        {.name = "catalogue_of_folder_named_dash",
         .args = {"-"},
         .files = {{"-/x.dst", rose()}},
         .out = "x;" + kRoseAfterName,
         .exit = 0},
        // Messages before the folder is read, to a gone reader: an exit,
        // not SIGPIPE.
        {.name = "catalogue_usage_to_gone_stderr_exits_1_not_killed",
         .args = {"-x"},
         .files = {},
         .out = "",
         .exit = 1,
         .errors_gone = true},
        {.name = "catalogue_of_missing_folder_to_gone_stderr_exits_2_not_killed",
         .args = {"none"},
         .files = {},
         .out = "",
         .exit = 2,
         .errors_gone = true},
        // Cut to 255 bytes, the design's path names a FIFO whose writer
        // never writes: it is not waited on.
        {.name = "catalogue_of_design_cut_to_fed_fifo_finishes",
         .args = {"-r"},
         .files = {{"a.dst", rose()},
                   {"sub/" + std::string(248, 'c') + ".dst", rose()},
                   {.path = "sub/" + std::string(248, 'c') + ".ds",
                    .bytes = "",
                    .fifo = true,
                    .fed = true}},
         .out = "a;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .err = "not catalogued: sub/" + std::string(248, 'c') + ".dst\n"},
        // A link into a folder that may not be searched is named, as one
        // to nothing is: vorlin exits 2 on both.
        {.name = "catalogue_names_link_into_unsearchable_folder",
         .args = {},
         .files = {{"a.dst", rose()},
                   {"private/x.dst", rose()},
                   {.path = "private/", .bytes = "", .unreadable = true},
                   {.path = "locked.dst", .bytes = "", .link = "private/x.dst"},
                   {.path = "none.dst", .bytes = "", .link = "private/none.dst"}},
         .out = "a;" + kRoseAfterName,
         .exit = 0,
         .on = On::Posix,
         .err = "not catalogued: locked.dst\nnot catalogued: none.dst\n"},
    };
    for (Row row : catalogue_rows) {
        row.catalogue = true;
        v.push_back(row);
    }
    // Several chunks of designs, read by several threads: the lines and
    // the messages still come in the order of the names.
    Row many = {.name = "catalogue_of_many_designs_in_order",
                .args = {},
                .files = {},
                .out = "",
                .exit = 0,
                .catalogue = true};
    for (int k = 0; k < 1000; k++) {
        std::string name = std::to_string(k);
        name.insert(0, 3 - name.size(), '0');
        const bool short_one = k % 300 == 299;
        many.files.push_back({name + ".dst", short_one ? "short" : rose()});
        if (short_one)
            many.err += "not catalogued: " + name + ".dst\n";
        else
            many.out.append(name).append(";").append(kRoseAfterName);
    }
    v.push_back(many);

    // Names alike in long prefixes, some the start of others, some with
    // bytes past 0x7f: byte order all the same.
    Row alike = {.name = "catalogue_orders_names_alike_in_long_prefixes_by_bytes",
                 .args = {},
                 .files = {},
                 .out = "",
                 .exit = 0,
                 .on = On::Posix,
                 .catalogue = true};
    std::vector<std::string> alike_names;
    for (int k = 0; k < 400; k++) {
        char b = (char)(0x21 + k * 37 % 0xdf);
        if (b == '/' || b == '.')
            continue;
        std::string name = std::string(120, 'p') + b;
        if (k % 3 != 0)
            name += std::to_string(k * 7919 % 400);
        alike_names.push_back(name);
    }
    std::sort(alike_names.begin(), alike_names.end());
    alike_names.erase(std::unique(alike_names.begin(), alike_names.end()), alike_names.end());
    for (const std::string &name : alike_names) {
        alike.files.push_back({name + ".dst", rose()});
        alike.out.append(name).append(";").append(kRoseAfterName);
    }
    v.push_back(alike);

    // Lines of the longest names fill the output buffer unevenly.
    Row longest = {.name = "catalogue_of_300_longest_names_in_order",
                   .args = {},
                   .files = {},
                   .out = "",
                   .exit = 0,
                   .on = On::Posix,
                   .catalogue = true};
    add_numbered_roses(longest, 300, std::string(248, 'n'));
    v.push_back(longest);

    // However few descriptors the run may have, the catalogue is the one
    // vorlin gives per file under the same limit: every design, each file
    // closed after its read.
    for (int limit : {5, 8, 16, 40}) {
        Row few = {.name = "catalogue_under_" + std::to_string(limit) + "_descriptors_is_whole",
                   .args = {},
                   .files = {},
                   .out = "",
                   .exit = 0,
                   .on = On::Posix,
                   .catalogue = true,
                   .descriptors = limit};
        add_numbered_roses(few, 600);
        v.push_back(few);
    }

    // Out of memory: one message, whichever thread meets it, and exit 1.
    Row no_memory = {.name = "catalogue_out_of_memory_exits_1_saying_so_once",
                     .args = {},
                     .files = {},
                     .out = "",
                     .exit = 1,
                     .on = On::Posix,
                     .catalogue = true,
                     .err = "vorlin-catalogue: out of memory\n",
                     .memory_kib = 1000};
    // Their names alone take more than the limit.
    for (int k = 0; k < 6000; k++)
        no_memory.files.push_back({std::string(200, 'n') + std::to_string(k) + ".dst", rose()});
    v.push_back(no_memory);

    // A design in the second chunk is held under a lease for a second
    // after the catalogue asks for it: whoever reads it must wake the
    // writing when it is in.
    Row leased = {.name = "catalogue_waits_for_leased_design_in_second_chunk",
                  .args = {},
                  .files = {},
                  .out = "",
                  .exit = 0,
                  .on = On::Posix,
                  .hold = Hold::Lease,
                  .catalogue = true,
                  .let_go_ms = 1000};
    add_numbered_roses(leased, 400);
    std::swap(leased.files[0], leased.files[300]);
    v.push_back(leased);

    // vorlin-catalogue on Windows: a design's name ends in ".dst" as the
    // folder holds it, whatever its best-fit ANSI form; Hidden and System
    // entries are left out, as cmd's for leaves them out; a folder that is
    // a junction is not entered; a drive's root is a folder in each of the
    // device namespace's spellings.
    const auto numbered = [](const char *n) { return header("n", n, "0", "0", "0", "0"); };
    const auto numbered_line = [](const std::string &display, const char *n) {
        return display + ";0 x 0mm;" + n + ";\r\n";
    };
    constexpr unsigned kHidden = 0x2, kSystem = 0x4; // FILE_ATTRIBUTE_HIDDEN, _SYSTEM
    std::vector<Row> windows_catalogue = {
        // Best fit makes "b．ｄst" "b.dst", and "ｂ.dst" "b.dst" too.
        {.name = "catalogue_leaves_out_fullwidth_dot_dst",
         .args = {},
         .files = {{"b．ｄst", numbered("1")}, {"ｂ.dst", rose()}},
         .out = "b;" + kRoseAfterName,
         .exit = 0},
        {.name = "catalogue_leaves_out_hidden_and_system_entries",
         .args = {"-r"},
         .files = {{"v.dst", rose()},
                   {.path = "h.dst", .bytes = rose(), .dos = kHidden},
                   {.path = "s.dst", .bytes = rose(), .dos = kSystem},
                   {.path = "hidden/", .bytes = "", .dos = kHidden},
                   {"hidden/x.dst", rose()},
                   {.path = "system/", .bytes = "", .dos = kSystem},
                   {"system/x.dst", rose()},
                   {"sub/x.dst", rose()},
                   {.path = "sub/hs.dst", .bytes = rose(), .dos = kHidden | kSystem}},
         .out = "sub\\x;" + kRoseAfterName + "v;" + kRoseAfterName,
         .exit = 0},
        // One junction leads to a folder that is walked anyway, one to the
        // folder that holds it.
        {.name = "catalogue_enters_no_junction",
         .args = {"-r"},
         .files = {{"target/x.dst", rose()},
                   {.path = "junction", .bytes = "", .link = "target"},
                   {.path = "up", .bytes = "", .link = "."}},
         .out = "target\\x;" + kRoseAfterName,
         .exit = 0},
        // The folder's identity is had without opening the port.
        {.name = "catalogue_walks_folder_named_com1_unopened",
         .args = {"-r"},
         .files = {{"com1/x.dst", rose()}},
         .out = "com1\\x;" + kRoseAfterName,
         .exit = 0},
        // Two folders of unknown identity (their names are devices', so
        // they are not opened) are two folders, not one inside the other.
        {.name = "catalogue_walks_folder_of_unknown_identity_inside_another",
         .args = {"-r"},
         .files = {{"com1/com2/x.dst", rose()}},
         .out = "com1\\com2\\x;" + kRoseAfterName,
         .exit = 0},
        // Each pair has one ANSI form ("a", "g"). Wine lists "ℊ" (U+210A)
        // before "ɡ" (U+0261), as their capitals sort, and "ā" before "ă":
        // a sort that keeps names it calls equal in the listing's order, or
        // turns them round (msvcrt's, for these six), shows in one pair.
        {.name = "catalogue_orders_names_of_one_ansi_form_by_utf16",
         .args = {},
         .files = {{"ā.dst", numbered("1")},
                   {"ă.dst", numbered("2")},
                   {"b.dst", numbered("3")},
                   {"ɡ.dst", numbered("4")},
                   {"ℊ.dst", numbered("5")},
                   {"z.dst", numbered("6")}},
         .out = numbered_line("a", "1") + numbered_line("a", "2") + numbered_line("b", "3") +
                numbered_line("g", "4") + numbered_line("g", "5") + numbered_line("z", "6"),
         .exit = 0},
        // The volume itself, opened, is the raw disk. Wine knows T: from
        // the boot (tests/wine_prefix.sh), and would enter it as its root.
        {.name = "catalogue_of_verbatim_volume_exits_2",
         .args = {"\\\\?\\T:"},
         .files = {{"x.dst", rose()}},
         .out = "",
         .exit = 2,
         .err = unread + "\\\\?\\T:: {{}}\n",
         .on_drive_t = true},
    };
    const struct {
        const char *name, *root;
    } roots[] = {
        {"catalogue_of_verbatim_drive_root", "\\\\?\\T:\\"},
        {"catalogue_of_forward_slash_verbatim_drive_root", "//?/T:/"},
        {"catalogue_of_device_drive_root", "\\\\.\\T:\\"},
        {"catalogue_of_nt_drive_root", "\\??\\T:\\"},
    };
    const std::string root_out = "sub\\y;" + kRoseAfterName + "x;" + kRoseAfterName;
    for (const auto &r : roots)
        windows_catalogue.push_back({.name = r.name,
                                     .args = {"-r", r.root},
                                     .files = {{"x.dst", rose()}, {"sub/y.dst", rose()}},
                                     .out = root_out,
                                     .exit = 0,
                                     .on_drive_t = true});
    for (Row row : windows_catalogue) {
        row.catalogue = true;
        row.on = On::Windows;
        v.push_back(row);
    }

    // (+X, -X) in tenths of a millimetre: the exact sum of the two decoded
    // doubles, rounded to nearest, ties to even.
    const struct {
        const char *px, *mx, *width;
    } rounding[] = {{"125", "0", "12"},
                    {"135", "0", "14"},
                    {"123", "2", "13"},
                    {"1", "4", "1"},
                    {"4", "1", "1"},
                    {"2", "3", "0"},
                    {"3", "12", "1"},
                    {"12", "3", "1"},
                    {"425", "425", "85"},
                    // Negative halves go to the even neighbour too: "-5" reads
                    // -25 tenths, "-15" -285, and ")" is -7 (its byte is 41).
                    // An odd test that only knows positive n (n % 2 == 1)
                    // would print -3 and -29.
                    {"-5", "0", "-2"},
                    {"-15", "0", "-28"},
                    {")", "2", "0"}};
    for (const auto &r : rounding) {
        v.push_back({.name = "rounding_" + std::string(r.px) + "_" + r.mx + "_is_" + r.width,
                     .args = {"r.dst"},
                     .files = {{"r.dst", header("r", "1", r.px, r.mx, r.mx, r.px)}},
                     .out = std::string("r;") + r.width + " x " + r.width + "mm;1;\r\n",
                     .exit = 0});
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
    double cpu_seconds = 0; // user and system
    long peak_kib = 0;      // resident memory at its peak
};

// Longer than any run takes, even a first one under wine; a run that hangs
// is killed and reported.
constexpr int kDeadlineMs = 20000;

constexpr int kSizeLimit = 1024;

// The reader of a full non-blocking output comes back after this long; the
// run must wait for it without spinning.
constexpr int kDrainAfterMs = 1000;

// The child's standard input, and what must stay open while it runs.
struct Input {
    int fd = -1;
    int keep = -1;
    pid_t writer = -1; // In::LatePipe's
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
    } else if (from == In::LatePipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) == 0) {
            in.writer = fork();
            if (in.writer == 0) {
                close(p[0]);
                usleep(300 * 1000);
                _exit(write(p[1], bytes.data(), bytes.size()) == (ssize_t)bytes.size() ? 0 : 1);
            }
            close(p[1]);
            in.fd = in.writer > 0 ? p[0] : -1;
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
              const Input &in, const char *locale, int deadline_ms = kDeadlineMs, int tell_pid = -1,
              int room = 0, const Limits &limits = {}) {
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
    int err = -1;
    if (!limits.errors_gone) {
        err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (int p[2]; pipe2(p, O_CLOEXEC) == 0) {
        close(p[0]);
        err = p[1];
        std::ofstream(err_path, std::ios::trunc).close();
    }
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
        if ((limits.no_proc || !limits.binds.empty()) &&
            (unshare(CLONE_NEWNS) != 0 ||
             mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            _exit(125);
        if (limits.no_proc && mount("none", "/proc", "tmpfs", MS_RDONLY, nullptr) != 0)
            _exit(125);
        for (const auto &[from, at] : limits.binds)
            if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
                _exit(125);
        if (!limits.preload.empty()) {
            setenv("LD_PRELOAD", limits.preload.c_str(), 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
        }
        if (limits.memory_kib > 0) {
            const rlim_t size = (rlim_t)limits.memory_kib * 1024;
            struct rlimit limit = {size, size};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(123);
        }
        if (limits.descriptors > 0) {
            struct rlimit limit = {(rlim_t)limits.descriptors, (rlim_t)limits.descriptors};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(124);
        }
        if (stdout_to == Out::SizeLimit) {
            const rlim_t size = kSizeLimit + room;
            struct rlimit limit = {size, size};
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
    if (tell_pid >= 0 && pid > 0 && write(tell_pid, &pid, sizeof pid) != sizeof pid)
        ADD_FAILURE() << "cannot tell the lease holder the pid";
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
    struct rusage usage = {};
    for (int waited = 0; done == 0 && waited < deadline_ms; waited++) {
        done = wait4(pid, &r.status, WNOHANG, &usage);
        if (drain >= 0 && waited >= kDrainAfterMs)
            drain_some();
        if (done == 0)
            usleep(1000);
    }
    if (done == 0) {
        r.timed_out = true;
        kill(-pid, SIGKILL);
        wait4(pid, &r.status, 0, &usage);
    }
    r.peak_kib = usage.ru_maxrss;
    r.cpu_seconds = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (drain >= 0) {
        drain_some();
        close(drain);
        r.out = drained.size() >= filler ? drained.substr(filler) : "(the filler was lost)";
    }
    if (stdout_to == Out::Captured)
        r.out = slurp(out_path);
    if (stdout_to == Out::SizeLimit) {
        const std::string all = slurp(out_path);
        r.out = all.compare(0, kSizeLimit, std::string(kSizeLimit, 'x')) == 0
                    ? all.substr(kSizeLimit)
                    : "(the file below the limit changed)";
    }
    r.err = slurp(err_path);
    // They lie beside dir, which may be the test's own top folder.
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return r;
}

// Takes a write lease on path in a process of its own, as a file server
// does, and gives it up as soon as the kernel says that someone wants the
// file. Given swap_for, a pipe that will carry the pid of the process that
// asks, it first stops that process, puts a FIFO that nobody writes in
// path's place, lets go, and lets the process go on: a second look at the
// name then finds the FIFO. Returns the holder once the lease is held, or -1.
pid_t hold_lease(const std::string &path, int swap_for = -1, int let_go_ms = 0) {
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
        if (swap_for < 0) {
            usleep((useconds_t)let_go_ms * 1000);
            _exit(fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 1);
        }
        pid_t asker = 0;
        if (read(swap_for, &asker, sizeof asker) != sizeof asker || kill(asker, SIGSTOP) != 0)
            _exit(1);
        const std::string stat = "/proc/" + std::to_string(asker) + "/stat";
        for (int waited = 0; slurp(stat).find(") T ") == std::string::npos; waited++) {
            if (waited == kDeadlineMs)
                _exit(1);
            usleep(1000);
        }
        const std::string fifo = path + ".fifo";
        bool swapped = mkfifo(fifo.c_str(), 0644) == 0 && rename(fifo.c_str(), path.c_str()) == 0;
        bool let_go = fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
        _exit(kill(asker, SIGCONT) == 0 && swapped && let_go ? 0 : 1);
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

// Whether got is want, where each {{TEXT}} in want is the system's reason
// for a failure: TEXT itself on POSIX, where one is given, else any text
// to the end of its line, but some.
bool with_reasons(const std::string &want, const std::string &got, bool windows) {
    size_t w = 0, g = 0;
    for (size_t open; (open = want.find("{{", w)) != std::string::npos;) {
        const size_t close = want.find("}}", open);
        if (got.compare(g, open - w, want, w, open - w) != 0)
            return false;
        g += open - w;
        const std::string text = want.substr(open + 2, close - open - 2);
        if (!windows && !text.empty()) {
            if (got.compare(g, text.size(), text) != 0)
                return false;
            g += text.size();
        } else {
            const size_t end = got.find('\n', g);
            if (end == std::string::npos || end == g)
                return false;
            g = end;
        }
        w = close + 2;
    }
    return got.compare(g, std::string::npos, want, w, std::string::npos) == 0;
}

std::string describe(const Outcome &r) {
    const int status = r.status;
    std::ostringstream s;
    if (r.timed_out)
        s << "still running at its deadline";
    else if (WIFEXITED(status))
        s << "exit " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "signal " << WTERMSIG(status);
    return s.str();
}

// Whether setpriv can run a program as nobody here.
bool can_become_nobody() {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true",
               (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Why a run cannot have a mount namespace whose mounts are its own, or ""
// when it can: not root, or a chroot, whose / is no mount point that
// could be made private.
std::string why_no_private_mount() {
    if (geteuid() != 0)
        return "mounts need root";
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return std::strerror(errno);
    pid_t pid = fork();
    if (pid == 0) {
        int e = 0;
        const char *what = "";
        if (unshare(CLONE_NEWNS) != 0)
            e = errno, what = "no mount namespace here: ";
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            e = errno, what = "/ cannot be made private (a chroot's / is no mount point): ";
        const std::string why = e == 0 ? "" : what + std::string(std::strerror(e));
        _exit(write(p[1], why.data(), why.size()) == (ssize_t)why.size() ? 0 : 1);
    }
    close(p[1]);
    std::string why;
    char buf[256];
    for (ssize_t k; (k = read(p[0], buf, sizeof buf)) > 0;)
        why.append(buf, (size_t)k);
    close(p[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "cannot try a mount namespace";
    return why;
}

std::string make_temp_dir() {
    char tmpl[] = "/tmp/vorlin-e2e.XXXXXX";
    if (!mkdtemp(tmpl) || chmod(tmpl, 0755) != 0) // an unprivileged uid runs the copy from here
        std::abort();
    return tmpl;
}

std::string replace(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// A folder of this machine as wine names it on its drive Z:, less the "Z:".
std::string windows_path(const std::string &dir) {
    std::string w = dir;
    for (char &c : w)
        if (c == '/')
            c = '\\';
    return w;
}

// Watches files for opens (inotify), each named by the last part of its
// path.
class OpenWatch {
  public:
    explicit OpenWatch(const std::vector<std::string> &paths) {
        if (paths.empty())
            return;
        watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const std::string &path : paths) {
            int wd = inotify_add_watch(watch_, path.c_str(), IN_OPEN);
            if (wd < 0)
                ADD_FAILURE() << "cannot watch " << path;
            names_.emplace_back(wd, path.substr(path.rfind('/') + 1));
        }
    }
    ~OpenWatch() {
        if (watch_ >= 0)
            close(watch_);
    }
    // The files opened since the last call, each followed by a space.
    std::string opened() {
        std::string names;
        alignas(struct inotify_event) char events[4096];
        ssize_t n;
        while (watch_ >= 0 && (n = read(watch_, events, sizeof events)) > 0) {
            for (char *p = events; p < events + n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(p);
                for (const auto &[wd, name] : names_)
                    if (wd == e->wd)
                        names += name + " ";
                p += sizeof *e + e->len;
            }
        }
        return names;
    }

  private:
    int watch_ = -1;
    std::vector<std::pair<int, std::string>> names_;
};

// The empty files that the wine prefix maps its COM and LPT ports to
// (tests/wine_prefix.sh); none when the folder is "". The watch must see an
// open, or it proves nothing.
std::vector<std::string> port_standins(const std::string &folder) {
    std::vector<std::string> paths;
    if (folder.empty())
        return paths;
    for (const char *port : {"com1", "com2", "com3", "com4", "lpt1", "lpt2", "lpt3"})
        paths.push_back(folder + "/" + port);
    return paths;
}

bool write_file(const std::string &path, const std::string &bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    return (bool)file;
}

// The programs under test and the emulator to run them under.
std::string program_under_test() {
    return env("VORLIN", VORLIN_DEFAULT);
}

std::string catalogue_under_test() {
    return env("VORLIN_CATALOGUE", VORLIN_CATALOGUE_DEFAULT);
}

std::vector<std::string> emulator_words() {
    std::vector<std::string> emulator;
    std::istringstream words(env("VORLIN_EMULATOR"));
    for (std::string word; words >> word;)
        emulator.push_back(word);
    return emulator;
}

// Another program swaps the design's name with a device node's, again and
// again, while vorlin runs on that name: a check of the name followed by an
// open of the name would open the device in some runs. The node is the null
// device's, made in a folder of the test's own, and inotify sees every open.
// vorlin on the name, or vorlin-catalogue on the folder, again and again
// while the name is swapped with a device node's.
void swap_with_device(bool catalogue) {
    const std::string program = program_under_test();
    if (ends_with(program, ".exe"))
        GTEST_SKIP() << "a POSIX race";
    const std::string top = make_temp_dir();
    const std::string design = top + "/d.dst", node = top + "/node.dst";
    ASSERT_TRUE(write_file(design, rose()));
    if (mknod(node.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0) {
        std::filesystem::remove_all(top);
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    OpenWatch watch({node});

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (renameat2(AT_FDCWD, design.c_str(), AT_FDCWD, node.c_str(), RENAME_EXCHANGE) == 0)
                swaps++;
        }
    });
    std::vector<std::string> argv = emulator_words();
    if (catalogue)
        argv.push_back(catalogue_under_test());
    else
        argv.insert(argv.end(), {program, "d.dst"});
    // The catalogue meets the design under either name, and a name listed
    // as a file may be the node when it is opened.
    const std::string d = "d;" + kRoseAfterName, n = "node;" + kRoseAfterName;
    const std::vector<std::string> lines = catalogue ? std::vector{d, n, d + n} : std::vector{d};
    const std::string refusals[] = {"not catalogued: d.dst\n", "not catalogued: node.dst\n"};
    const Input in = make_input(In::Null, "");
    int read_design = 0, refused = 0, opened = 0;
    // As many runs as fit in a minute and a half, up to kRuns: under a
    // sanitizer on two cores, one of them the swapper's, a run takes a
    // tenth of a second or more.
    constexpr int kRuns = 2000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int runs = 0;
    for (;
         runs < kRuns && std::chrono::steady_clock::now() < until && !::testing::Test::HasFailure();
         runs++) {
        const int run = runs;
        Outcome r = spawn(argv, top, Out::Captured, in, nullptr);
        if (!watch.opened().empty())
            opened++;
        const bool line = std::find(lines.begin(), lines.end(), r.out) != lines.end();
        const bool named = r.err == refusals[0] || r.err == refusals[1];
        if (catalogue
                ? describe(r) == "exit 0" && (line || r.out.empty()) && (r.err.empty() || named)
                : describe(r) == "exit 0" && line && r.err.empty()) {
            read_design += line;
            refused += named;
        } else if (!catalogue && describe(r) == "exit 2" && r.out.empty() && r.err.empty()) {
            refused++;
        } else {
            ADD_FAILURE() << "run " << run << ": " << describe(r) << ", output " << r.out
                          << ", errors " << r.err;
        }
    }
    stop = true;
    swapper.join();
    close(in.fd);
    EXPECT_EQ(opened, 0) << "runs out of " << runs << " that opened the device node";
    // Both names were met, or the race was never run.
    EXPECT_GT(read_design, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(swaps, 0);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(top);
}

TEST(EndToEnd, NameSwappedWithDeviceOpensNoDevice) {
    swap_with_device(false);
}

TEST(EndToEnd, CatalogueNameSwappedWithDeviceOpensNoDevice) {
    swap_with_device(true);
}

// A lease holder puts a FIFO that nobody writes in the design's name when
// asked to let go: the wait must be for the file that was checked, not for
// whatever the name has become, or the run waits for good.
TEST(EndToEnd, LeaseHolderSwapsInFifoDesignStillRead) {
    const std::string program = program_under_test();
    if (ends_with(program, ".exe"))
        GTEST_SKIP() << "leases are Linux's";
    const std::string top = make_temp_dir();
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {program, "leased.dst"});
    const Input in = make_input(In::Null, "");
    const std::string design = top + "/leased.dst";
    ASSERT_TRUE(write_file(design, rose()));
    int pid_pipe[2];
    ASSERT_EQ(pipe2(pid_pipe, O_CLOEXEC), 0);
    pid_t holder = hold_lease(design, pid_pipe[0]);
    ASSERT_GT(holder, 0) << "cannot take a write lease: " << std::strerror(errno);
    Outcome r = spawn(argv, top, Out::Captured, in, nullptr, 5000, pid_pipe[1]);
    // The holder lets go before it wakes the run, so the run may end
    // before the holder has: it is waited for, and killed only when nobody
    // asked it to let go.
    int status = 0;
    for (int waited = 0; waitpid(holder, &status, WNOHANG) == 0; waited++) {
        if (waited == 5000) {
            kill(holder, SIGKILL);
            waitpid(holder, &status, 0);
            break;
        }
        usleep(1000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder did not swap";
    EXPECT_EQ(describe(r), "exit 0");
    EXPECT_EQ(r.out, "leased;" + kRoseAfterName);
    EXPECT_EQ(r.err, "");
    for (int fd : {in.fd, pid_pipe[0], pid_pipe[1]})
        close(fd);
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// What a folder of designs from real life holds: names that shells and
// command-line parsers trip over, files that are not designs, and designs
// that give no line.
struct Entry {
    // A DesignLink is a link to a design, and so a design itself.
    enum Kind { Design, Other, Folder, Fifo, Link, DesignLink, Device };
    std::string path; // '/' separates folders
    Kind kind = Design;
    std::string bytes{}; // a file's; a link's target
    bool deep = false;   // in a subfolder: catalogued with -r only
    On on = On::Both;
    std::string ansi{}; // on Windows, the path as vorlin is handed it, where not path
};

std::vector<Entry> hostile_folder() {
    const std::string short_one = rose().substr(0, 255);
    // Cut to 255 bytes, the path names the file beside it: vorlin prints
    // that file's line.
    const std::string long_name = "sub/" + std::string(248, 'c') + ".dst";
    return {
        {"rose.dst", Entry::Design, rose()},
        {"UPPER.DST", Entry::Design, header("UPPER", "7", "1", "2", "3", "4")},
        {"mixed.DsT", Entry::Design, rose()},
        {"a b.dst", Entry::Design, rose()},
        {" lead.dst", Entry::Design, rose()},
        {"semi;colon.dst", Entry::Design, rose()},
        {"old.set.dst", Entry::Design, rose()},
        {"x.dst.dst", Entry::Design, rose()},
        {"-r.dst", Entry::Design, rose()},
        {"--help.dst", Entry::Design, rose()},
        {"COM1.dst", Entry::Design, rose()}, // the port, on Windows: no line there
        {"short.dst", Entry::Design, short_one},
        {"empty.dst", Entry::Design, ""},
        {"r\xc3\xb8se.dst", Entry::Design, rose(), false, On::Both, "r\xf8se.dst"},
        {"z" + kUnheldName, Entry::Design, rose(), false, On::Both, "zreka.dst"},
        {".hidden.dst", Entry::Other, rose()},
        {"notes.txt", Entry::Other, rose()},
        {"x.dst.bak", Entry::Other, rose()},
        {"dst", Entry::Other, rose()},
        {"x_dst", Entry::Other, rose()},
        {"dir.dst", Entry::Folder},
        {"dir.dst/inner.dst", Entry::Design, rose(), true},
        {"sub", Entry::Folder},
        {"sub/in.dst", Entry::Design, rose(), true},
        {"sub/deeper", Entry::Folder},
        {"sub/deeper/x.DST", Entry::Design, rose(), true},
        {"sub/.hidden", Entry::Folder},
        {"sub/.hidden/h.dst", Entry::Other, rose()},
        {"new\nline.dst", Entry::Design, rose(), false, On::Posix},
        {"tab\t.dst", Entry::Design, rose(), false, On::Posix},
        {"star*.dst", Entry::Design, rose(), false, On::Posix},
        {"q?.dst", Entry::Design, rose(), false, On::Posix},
        {"back\\slash.dst", Entry::Design, rose(), false, On::Posix},
        {"r\xf8se-latin1.dst", Entry::Design, rose(), false, On::Posix},
        {std::string(251, 'n') + ".dst", Entry::Design, rose(), false, On::Posix},
        {long_name, Entry::Design, rose(), true, On::Posix},
        {long_name.substr(0, 255), Entry::Other, header("cut", "1", "1", "1", "1", "1"), true,
         On::Posix},
        {"link.dst", Entry::DesignLink, "rose.dst", false, On::Posix},
        // A link named as a design whose target cannot be reached, for
        // whatever reason, is named, as vorlin exits 2 on each; so is one
        // whose path is cut, by the 255 bytes, to a name of nothing.
        {"dangling.dst", Entry::DesignLink, "none.dst", false, On::Posix},
        {"loop.dst", Entry::DesignLink, "loop.dst", false, On::Posix},
        {"through_a_file.dst", Entry::DesignLink, "rose.dst/x.dst", false, On::Posix},
        {"target_too_long.dst", Entry::DesignLink, std::string(300, 't'), false, On::Posix},
        {"sub/" + std::string(248, 'l') + ".dst", Entry::DesignLink, "../rose.dst", true,
         On::Posix},
        // A link to a folder is none, however long its path.
        {"dirlink.dst", Entry::Link, "dir.dst", false, On::Posix},
        {"sub/" + std::string(248, 'm') + ".dst", Entry::Link, "../dir.dst", true, On::Posix},
        {"uplink", Entry::Link, ".", false, On::Posix},
        {"fifo.dst", Entry::Fifo, "", false, On::Posix},
        {"null.dst", Entry::Device, "", false, On::Posix},
    };
}

// vorlin-catalogue's catalogue of a folder is vorlin's lines for its
// designs, run one by one in the folder, in byte order of the names; and
// what gives no line is named. Nothing that is not a design is opened.
TEST(EndToEnd, CatalogueIsVorlinPerFile) {
    const std::string program = program_under_test(), catalogue = catalogue_under_test();
    const std::vector<std::string> emulator = emulator_words();
    const bool windows = ends_with(program, ".exe");
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));

    std::vector<std::string> watched = port_standins(windows ? env("VORLIN_PORT_STANDINS") : "");
    std::vector<Entry> designs;
    for (const Entry &e : hostile_folder()) {
        if (e.on == (windows ? On::Posix : On::Windows))
            continue;
        const std::string path = dir + "/" + e.path;
        switch (e.kind) {
        case Entry::Design:
        case Entry::Other:
            ASSERT_TRUE(write_file(path, e.bytes)) << path;
            break;
        case Entry::Folder:
            ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
            break;
        case Entry::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
            watched.push_back(path);
            break;
        case Entry::Link:
        case Entry::DesignLink:
            ASSERT_EQ(symlink(e.bytes.c_str(), path.c_str()), 0) << path;
            break;
        case Entry::Device:
            if (geteuid() != 0)
                continue;
            ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << path;
            watched.push_back(path);
            break;
        }
        if (e.kind == Entry::Design || e.kind == Entry::DesignLink)
            designs.push_back(e);
    }
    OpenWatch watch(watched);

    // A subfolder's path as the platform separates it, and as vorlin is
    // handed it.
    auto name_of = [&](const Entry &e) {
        return windows ? replace(e.ansi.empty() ? e.path : e.ansi, "/", "\\") : e.path;
    };
    // Where /proc is hidden, both programs open each design by its name;
    // where entries come without their types, the listing asks each.
    std::vector<std::pair<const char *, Limits>> ways = {{"as it is", {}}};
    if (!windows && emulator.empty() && !kSanitized) {
        if (const std::string why = why_no_private_mount(); why.empty())
            ways.push_back({"without /proc", {.no_proc = true}});
        else
            std::printf("skipped the catalogue without /proc: %s\n", why.c_str());
    }
    if (!windows && emulator.empty() && !env("VORLIN_UNKNOWN_TYPES", kUnknownTypes).empty())
        ways.push_back(
            {"without entry types", {.preload = env("VORLIN_UNKNOWN_TYPES", kUnknownTypes)}});
    // vorlin's own lines, as it gives them with /proc and entry types:
    // whatever the way, they are the same.
    std::string first_out[2], first_err[2];
    for (const auto &[way, limits] : ways)
        for (bool recursive : {false, true}) {
            SCOPED_TRACE(way);
            SCOPED_TRACE(recursive ? "with -r" : "without -r");
            std::vector<Entry> in;
            for (const Entry &e : designs)
                if (recursive || !e.deep)
                    in.push_back(e);
            std::sort(in.begin(), in.end(),
                      [&](const Entry &a, const Entry &b) { return name_of(a) < name_of(b); });
            std::string want_out, want_err;
            for (const Entry &e : in) {
                std::vector<std::string> argv = emulator;
                argv.push_back(program);
                argv.push_back(windows ? replace(e.path, "/", "\\") : e.path);
                Outcome one = spawn(argv, dir, Out::Captured, make_input(In::Null, ""), nullptr,
                                    kDeadlineMs, -1, 0, limits);
                if (describe(one) == "exit 0")
                    want_out += one.out;
                else if (describe(one) == "exit 2")
                    want_err += "not catalogued: " + name_of(e) + "\n";
                else
                    ADD_FAILURE() << "vorlin on " << e.path << ": " << describe(one);
            }
            EXPECT_EQ(watch.opened(), "") << "vorlin opened what is not a design";
            if (first_out[recursive].empty()) {
                first_out[recursive] = want_out;
                first_err[recursive] = want_err;
            }
            EXPECT_EQ(want_out, first_out[recursive]);
            EXPECT_EQ(want_err, first_err[recursive]);

            std::vector<std::string> argv = emulator;
            argv.push_back(catalogue);
            if (recursive)
                argv.push_back("-r");
            argv.push_back(windows ? "Z:" + windows_path(dir) : dir);
            Outcome all = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr,
                                kDeadlineMs, -1, 0, limits);
            EXPECT_EQ(describe(all), "exit 0");
            EXPECT_EQ(all.out, want_out);
            EXPECT_EQ(all.err, want_err);
            EXPECT_EQ(watch.opened(), "") << "the catalogue opened what is not a design";
            EXPECT_NE(want_out.find("rose;"), std::string::npos) << "no line to compare";
        }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// A DST record moving the pen by (dx, dy), each within 121, in balanced
// ternary: bits for +-1, +-9 in the first byte, +-3, +-27 in the second,
// +-81 and the kind in the third.
enum class Kind { Stitch, Jump, Colour };
std::string record(int dx, int dy, Kind kind = Kind::Stitch) {
    // Byte and bit of each weight's plus, for x and for y; minus is beside it.
    static const int x_at[][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 2}};
    static const int y_at[][2] = {{0, 7}, {1, 7}, {0, 5}, {1, 5}, {2, 5}};
    unsigned char b[3] = {0, 0, 0x03};
    b[2] |= kind == Kind::Jump ? 0x80 : kind == Kind::Colour ? 0xc0 : 0;
    for (const auto &[value, at, down] : {std::tuple(dx, x_at, 1), std::tuple(dy, y_at, -1)}) {
        int v = value;
        for (int k = 0; k < 5; k++) {
            int digit = ((v % 3) + 3) % 3;
            digit = digit == 2 ? -1 : digit;
            v = (v - digit) / 3;
            if (digit != 0)
                b[at[k][0]] |= (unsigned char)(1u << (at[k][1] + (digit > 0 ? 0 : down)));
        }
    }
    return std::string(reinterpret_cast<const char *>(b), 3);
}

const std::string kEnd = std::string("\0\0\xf3", 3);

// vorlin-catalogue --stitches and --audit on designs whose headers are wrong
// in the ways real writers get them wrong: the true size and count from
// the records, and exactly the designs that disagree flagged, with why.
TEST(EndToEnd, CatalogueStitchesAndAudit) {
    const std::string catalogue = catalogue_under_test();
    // Around the start point: x from -20 to 10, y from 0 to 20, 3 records
    // and the end.
    const std::string around = record(10, 0) + record(0, 20) + record(-30, -5);
    // Beside it: a jump of 20, then 30 more to the right and 6 up.
    const std::string beside = record(20, 0, Kind::Jump) + record(30, 6);
    const std::string nul(5, '\0');
    const struct Design {
        const char *name;
        std::string bytes;
        std::string stitches; // the --stitches line after the name
        std::string audit;    // the --audit line after the name, "" when none
    } designs[] = {
        {"right", header("r", "4", "10", "20", "20", "0") + around + kEnd, "3 x 2mm;4;", ""},
        {"st_without_end_record", header("s", "3", "10", "20", "20", "0") + around + kEnd,
         "3 x 2mm;4;", ""},
        {"nul_padded_values", header("n", "4", nul, nul, nul, nul) + around + kEnd, "3 x 2mm;4;",
         "-106666 x -106666mm;4;3 x 2mm;4;size;"},
        {"negative_plus_x", header("m", "4", "-100", "20", "20", "0") + around + kEnd, "3 x 2mm;4;",
         "-288 x 2mm;4;3 x 2mm;4;size;"},
        {"max_plus_min_beside_start", header("b", "3", "70", "20", "6", "0") + beside + kEnd,
         "5 x 1mm;3;", "9 x 1mm;3;5 x 1mm;3;size;"},
        {"swapped_axes", header("w", "4", "20", "0", "10", "20") + around + kEnd, "3 x 2mm;4;",
         "2 x 3mm;4;3 x 2mm;4;size;"},
        {"off_by_a_millimetre", header("o", "4", "20", "20", "20", "0") + around + kEnd,
         "3 x 2mm;4;", "4 x 2mm;4;3 x 2mm;4;size;"},
        {"height_alone_off_by_a_millimetre",
         header("t", "4", "10", "20", "30", "0") + around + kEnd, "3 x 2mm;4;",
         "3 x 3mm;4;3 x 2mm;4;size;"},
        {"wrong_count", header("c", "999", "10", "20", "20", "0") + around + kEnd, "3 x 2mm;4;",
         "3 x 2mm;999;3 x 2mm;4;count;"},
        {"no_end_record", header("e", "4", "10", "20", "20", "0") + around, "3 x 2mm;3;",
         "3 x 2mm;4;3 x 2mm;3;cut;"},
        {"no_records", header("z", "4", "10", "20", "20", "0"), "0 x 0mm;0;",
         "3 x 2mm;4;0 x 0mm;0;size,count,cut,empty,colours;"},
        {"end_record_alone", header("a", "1", "0", "0", "0", "0") + kEnd, "0 x 0mm;1;",
         "0 x 0mm;1;0 x 0mm;1;empty,colours;"},
        {"end_record_alone_no_colours", header("a", "1", "0", "0", "0", "0", "0") + kEnd,
         "0 x 0mm;1;", "0 x 0mm;1;0 x 0mm;1;empty;"},
        {"header_under_512_bytes", header("h", "0", "0", "0", "0", "0").substr(0, 300),
         "0 x 0mm;0;", "0 x 0mm;0;0 x 0mm;0;cut,empty,colours;"},
        // 05 05 would be 40 to the right: 5 x 0mm.
        {"end_record_that_would_move",
         header("v", "2", "10", "0", "0", "0") + record(10, 0) + std::string("\x05\x05\xf3", 3),
         "1 x 0mm;2;", ""},
        {"co_the_colour_changes",
         header("k", "4", "20", "0", "0", "0", "1") + record(10, 0) + record(0, 0, Kind::Colour) +
             record(10, 0) + kEnd,
         "2 x 0mm;4;", ""},
        {"co_the_colour_blocks",
         header("k", "4", "20", "0", "0", "0", "2") + record(10, 0) + record(0, 0, Kind::Colour) +
             record(10, 0) + kEnd,
         "2 x 0mm;4;", ""},
        {"co_neither",
         header("k", "4", "20", "0", "0", "0", "3") + record(10, 0) + record(0, 0, Kind::Colour) +
             record(10, 0) + kEnd,
         "2 x 0mm;4;", "2 x 0mm;4;2 x 0mm;4;colours;"},
        {"co_nowhere",
         replace(header("k", "4", "20", "0", "0", "0", "3"), "\rCO:", "\rXX:") + record(10, 0) +
             kEnd,
         "1 x 0mm;2;", "2 x 0mm;4;1 x 0mm;2;size,count;"},
        {"records_after_the_end",
         header("f", "4", "10", "20", "20", "0") + around + kEnd + record(121, 121), "3 x 2mm;4;",
         ""},
        {"partial_last_record", header("p", "3", "10", "20", "20", "0") + around + "\x01\x02",
         "3 x 2mm;3;", "3 x 2mm;3;3 x 2mm;3;cut;"},
        {"colour_changes_and_jumps_move",
         header("j", "4", "121", "0", "0", "121") + record(121, 0, Kind::Colour) +
             record(0, -121, Kind::Jump) + record(0, 0) + kEnd,
         "12 x 12mm;4;", ""},
    };
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    std::vector<const Design *> sorted;
    for (const Design &d : designs) {
        ASSERT_TRUE(write_file(dir + "/" + d.name + ".dst", d.bytes));
        sorted.push_back(&d);
    }
    ASSERT_TRUE(write_file(dir + "/short.dst", rose().substr(0, 255)));
    std::sort(sorted.begin(), sorted.end(),
              [](const Design *a, const Design *b) { return std::strcmp(a->name, b->name) < 0; });
    for (const char *mode : {"--stitches", "--audit"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> argv = emulator_words();
        argv.insert(argv.end(), {catalogue, mode, dir});
        Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "not catalogued: short.dst\n");
        std::istringstream lines(r.out);
        std::string line;
        for (const Design *d : sorted) {
            SCOPED_TRACE(d->name);
            const std::string &want = mode[2] == 's' ? d->stitches : d->audit;
            if (want.empty())
                continue;
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(line, std::string(d->name) + ";" + want + "\r");
        }
        EXPECT_FALSE(std::getline(lines, line)) << "a line too many: " << line;
    }
    // The page marks the true values of exactly the designs that --audit
    // lists, whatever the reason: the size, the count, a cut, no stitch.
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {catalogue, "--html", dir});
    Outcome page = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    EXPECT_EQ(describe(page), "exit 0");
    EXPECT_EQ(page.err, "not catalogued: short.dst\n");
    std::vector<std::string> figures;
    for (size_t at = page.out.find("<figure>"); at != std::string::npos;) {
        size_t next = page.out.find("<figure>", at + 1);
        figures.push_back(page.out.substr(at, next - at));
        at = next;
    }
    ASSERT_EQ(figures.size(), sorted.size());
    for (size_t k = 0; k < sorted.size(); k++) {
        SCOPED_TRACE(sorted[k]->name);
        EXPECT_NE(figures[k].find("<div class=\"n\">" + std::string(sorted[k]->name) + "</div>"),
                  std::string::npos);
        EXPECT_EQ(figures[k].find("<div class=\"t\">") != std::string::npos,
                  !sorted[k]->audit.empty());
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The page as a customer reads it: titled with the folder's own name
// however the folder was given, a legend once, the number of designs at
// the foot, the truth leading where the header lies and the header's
// values after it, each design's colour blocks, and with --hoop a mark on
// each design that fits none.
TEST(EndToEnd, CataloguePageForACustomer) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    const std::string top = make_temp_dir(), dir = top + "/designs";
    std::filesystem::create_directories(dir + "/sub");
    const std::string two_blocks = record(10, 0) + record(0, 0, Kind::Colour) + record(10, 0);
    ASSERT_TRUE(
        write_file(dir + "/a.dst", header("a", "4", "20", "0", "0", "0", "2") + two_blocks + kEnd));
    ASSERT_TRUE(write_file(dir + "/w.dst",
                           header("w", "999", "400", "0", "0", "0", "7") + two_blocks + kEnd));
    std::string big = header("b", "11", "1010", "0", "0", "0");
    for (int k = 0; k < 10; k++)
        big += record(101, 0);
    ASSERT_TRUE(write_file(dir + "/big.dst", big + kEnd));
    const std::string win = "Z:" + windows_path(dir);
    const struct Spelling {
        const char *name;
        std::string cwd;
        std::vector<std::string> args;
    } spellings[] = {
        {"no_folder_in_it", dir, {}},
        {"dot_in_it", dir, {"."}},
        {"trailing_slash", top, {windows ? "designs\\" : "designs/"}},
        {"dot_dot_from_below", dir + "/sub", {".."}},
        {"through_a_subfolder", top, {windows ? "designs\\sub\\.." : "designs/sub/.."}},
        {"whole_path", top, {windows ? win : dir}},
    };
    for (const Spelling &s : spellings) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> argv = emulator_words();
        argv.insert(argv.end(), {catalogue, "--html", "--hoop", "100x100"});
        argv.insert(argv.end(), s.args.begin(), s.args.end());
        const Outcome r = spawn(argv, s.cwd, Out::Captured, make_input(In::Null, ""), nullptr);
        std::filesystem::remove(s.cwd + ".stdout");
        std::filesystem::remove(s.cwd + ".stderr");
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "");
        for (const char *want : {"<title>designs</title>", "<h1>designs</h1>\n<p class=\"l\">",
                                 "<p class=\"l\">3 designs</p>\n</body>"})
            EXPECT_NE(r.out.find(want), std::string::npos) << want;
        EXPECT_EQ(r.out.find("In red"), r.out.rfind("In red")) << "a legend once";
        const std::string caption[] = {
            "<div class=\"n\">a</div><div>2 x 0mm &#183; 4</div><div>2 colour blocks</div>"
            "</figcaption>",
            "<div class=\"n\">big</div><div>101 x 0mm &#183; 11</div><div>1 colour block</div>"
            "<div class=\"x\">fits no hoop</div></figcaption>",
            "<div class=\"n\">w</div><div class=\"t\">2 x 0mm &#183; 4<br>2 colour blocks</div>"
            "<div class=\"h\">header: 40 x 0mm &#183; 999 &#183; CO 7</div></figcaption>"};
        size_t at = 0;
        for (const std::string &c : caption) {
            size_t found = r.out.find(c, at);
            EXPECT_NE(found, std::string::npos) << c;
            at = found == std::string::npos ? at : found;
        }
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The CSV as a spreadsheet reads it: Python's csv, with delimiter ";".
// Returns its rows, each cell as UTF-8; a row {"(not read)"} where it
// could not be read. Skipped by the caller where there is no python3.
std::vector<std::vector<std::string>> read_csv(const std::string &path) {
    static const char script[] =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    for row in csv.reader(f, delimiter=';', strict=True):\n"
        "        print(' '.join('x' + c.encode('utf-8').hex() for c in row))\n";
    std::vector<std::vector<std::string>> rows;
    const std::string out = path + ".cells";
    const std::string command = "python3 -c \"$0\" '" + path + "' >'" + out + "'";
    pid_t pid = fork();
    if (pid == 0) {
        execlp("sh", "sh", "-c", command.c_str(), script, (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {{"(not read)"}};
    std::istringstream lines(slurp(out));
    std::filesystem::remove(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        for (std::string cell; cells >> cell;) {
            std::string bytes;
            for (size_t k = 1; k + 1 < cell.size(); k += 2)
                bytes += (char)std::stoi(cell.substr(k, 2), nullptr, 16);
            row.push_back(bytes);
        }
        rows.push_back(row);
    }
    return rows;
}

bool have_python() {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        dup2(null, 2);
        execlp("python3", "python3", "-c", "import csv", (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// What a design's records give, reckoned here a record at a time from
// their third bytes, and its header's CO as vorlin's rule reads a field.
struct Reckoned {
    long long stitches = 0, jumps = 0, trims = 0, changes = 0, blocks = 0;
    std::string co; // "" where the header has no CO
};

Reckoned reckon(const std::string &file, long long trim_jumps) {
    Reckoned r;
    long long run = 0;
    for (size_t at = 512; at + 3 <= file.size(); at += 3) {
        unsigned char third = (unsigned char)file[at + 2];
        if (third == 0xf3)
            break;
        bool jump = third >> 6 == 2;
        run = jump ? run + 1 : 0;
        r.trims += jump && run == trim_jumps;
        r.jumps += jump;
        r.changes += third >> 6 == 3;
        r.stitches += third >> 6 < 2;
    }
    r.blocks = r.stitches > 0 ? r.changes + 1 : 0;
    const std::string head = file.substr(0, 256);
    size_t key = std::string::npos;
    for (size_t k = 0; k + 1 < head.size() && key == std::string::npos; k++)
        if (head.compare(k, 2, "CO") == 0 && (k == 0 || (unsigned char)head[k - 1] < 32))
            key = k;
    if (key == std::string::npos)
        key = head.find("CO");
    if (key != std::string::npos) {
        long long value = 0;
        for (size_t k = key + 3, weight = 100; weight > 0; k++, weight /= 10)
            if (k < 256 && head[k] != ' ')
                value += ((unsigned char)head[k] - '0') * (long long)weight;
        r.co = std::to_string(value);
    }
    return r;
}

// Stitches to the right, then up, so that the design covers w by h tenths.
std::string walk(int w, int h) {
    std::string r;
    for (int x = 0; x < w; x += 121)
        r += record(std::min(121, w - x), 0);
    for (int y = 0; y < h; y += 121)
        r += record(0, std::min(121, h - y));
    return r;
}

// A catalogue line's name and its fields after it: the name may hold ";".
std::pair<std::string, std::vector<std::string>> split_line(std::string line, int fields) {
    std::vector<std::string> after;
    line.pop_back(); // the last ";"
    for (int k = 0; k < fields; k++) {
        size_t semi = line.rfind(';');
        after.insert(after.begin(), line.substr(semi + 1));
        line.erase(semi);
    }
    return {line, after};
}

std::vector<std::string> lines_of(const std::string &out) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(out.substr(at, end - at));
    return lines;
}

std::string shown_name(const std::string &name) {
    page_text t{};
    page_append_shown_name(t, name.data(), name.size());
    std::string s(t.bytes ? t.bytes : "", t.used);
    free(t.bytes);
    return s;
}

// vorlin-catalogue --csv as Python's csv reads it back: each cell what the
// line form, --stitches and --audit print, the counts that the records
// give and the hoop that the extents fit, on made-up designs at and past
// each hoop's edges, hostile names and the real designs beside the
// project; with --trim-jumps another run of a trim.
TEST(EndToEnd, CatalogueCsvReadBackCellByCell) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    if (!have_python())
        GTEST_SKIP() << "no python3 to read the CSV with";
    const std::string s = record(10, 0), j = record(5, 5, Kind::Jump),
                      c = record(0, 0, Kind::Colour);
    const struct Design {
        std::string name;
        std::string bytes;
        std::string hoop{}; // where it is not the one the test works out
        On on = On::Both;
    } made[] = {
        {"hoop_first_at_its_edges", header("a", "1", "0", "0", "0", "0") + walk(1000, 1000) + kEnd,
         "100x100"},
        {"hoop_first_a_tenth_inside", header("a", "1", "0", "0", "0", "0") + walk(999, 999) + kEnd,
         "100x100"},
        {"hoop_second_a_tenth_past_the_first",
         header("a", "1", "0", "0", "0", "0") + walk(1000, 1001) + kEnd, "130x180"},
        {"hoop_second_at_its_edges", header("a", "1", "0", "0", "0", "0") + walk(1300, 1800) + kEnd,
         "130x180"},
        {"hoop_second_turned", header("a", "1", "0", "0", "0", "0") + walk(1800, 1300) + kEnd,
         "130x180 turned"},
        {"hoop_none_a_tenth_past_turned",
         header("a", "1", "0", "0", "0", "0") + walk(1801, 1300) + kEnd, "none"},
        {"hoop_none_a_tenth_past_the_second",
         header("a", "1", "0", "0", "0", "0") + walk(1300, 1801) + kEnd, "none"},
        {"counts", header("c", "12", "0", "0", "0", "0", "2") + s + j + j + j + s + c + s + j + j +
                       s + j + kEnd},
        {"jumps_only", header("o", "5", "0", "0", "0", "0", "0") + j + j + j + j + kEnd},
        {"co_wrong", header("w", "3", "0", "0", "0", "0", "7") + s + c + s + kEnd},
        {"semi;colon", rose()},
        {"amp&'", rose()},
        {"<b>", rose(), "", On::Posix},
        {" lead", rose()},
        {"-r", rose()},
        {"r\xc3\xb8se", rose()},
        // Windows's ANSI code page holds it as "zreka": the cell as the folder does.
        {"z" + kUnheldName.substr(0, kUnheldName.size() - 4), rose()},
        {"quo\"te", rose(), "", On::Posix},
        {"new\nline", rose(), "", On::Posix},
        {"cr\rname", rose(), "", On::Posix},
        {"r\xf8se-latin1", rose(), "", On::Posix},
        {"\x80uro-cp1252", rose(), "", On::Posix},
    };
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    for (const Design &d : made) {
        if (d.on == (windows ? On::Posix : On::Windows))
            continue;
        ASSERT_TRUE(write_file(dir + "/" + d.name + ".dst", d.bytes)) << d.name;
        files.push_back({d.name, d.bytes});
    }
    const std::string real = env("VORLIN_REAL_DESIGNS", VORLIN_SOURCE_DIR "/../shared/real-dst");
    size_t reals = 0;
    if (std::filesystem::is_directory(real))
        for (const auto &e : std::filesystem::directory_iterator(real)) {
            const std::string name = e.path().filename().string();
            if (!ends_with(name, ".dst") && !ends_with(name, ".DST"))
                continue;
            const std::string bytes = slurp(e.path().string());
            ASSERT_TRUE(write_file(dir + "/real-" += name, bytes));
            files.push_back({"real-" + name.substr(0, name.size() - 4), bytes});
            reals++;
        }
    std::sort(files.begin(), files.end());
    const std::string folder = windows ? "Z:" + windows_path(dir) : dir;
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = emulator_words();
        argv.push_back(catalogue);
        argv.insert(argv.end(), args.begin(), args.end());
        return spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    };
    const Outcome lines = run({folder}), stitches = run({"--stitches", folder}),
                  audit = run({"--audit", folder});
    for (const Outcome *o : {&lines, &stitches, &audit}) {
        EXPECT_EQ(describe(*o), "exit 0");
        EXPECT_EQ(o->err, "");
    }
    const std::vector<std::string> line_of = lines_of(lines.out),
                                   stitches_of = lines_of(stitches.out);
    ASSERT_EQ(line_of.size(), files.size());
    ASSERT_EQ(stitches_of.size(), files.size());
    std::vector<std::string> reasons(files.size());
    for (const std::string &l : lines_of(audit.out)) {
        auto [name, after] = split_line(l, 5);
        for (size_t k = 0; k < files.size(); k++)
            if (split_line(line_of[k], 2).first == name)
                reasons[k] = after[4];
    }

    for (long long trim_jumps : {3, 2}) {
        SCOPED_TRACE(trim_jumps == 3 ? "--hoop 100x100,130x180" : "--trim-jumps 2");
        const Outcome r = trim_jumps == 3 ? run({"--csv", "--hoop", "100x100,130x180", folder})
                                          : run({"--trim-jumps", "2", "--csv", folder});
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.out.compare(0, 3, "\xef\xbb\xbf"), 0) << "no byte-order mark";
        EXPECT_EQ(r.out.find("sep="), std::string::npos);
        EXPECT_EQ(replace(r.out, "\r\n", "").find_first_of("\r\n"), std::string::npos)
            << "a line end other than CR LF, or one in a cell";
        EXPECT_EQ(lines_of(r.out).size(), files.size() + 1);
        const std::string path = top + "/catalogue.csv";
        ASSERT_TRUE(write_file(path, r.out));
        const std::vector<std::vector<std::string>> rows = read_csv(path);
        ASSERT_EQ(rows.size(), files.size() + 1);
        std::vector<std::string> head = {"name",
                                         "header width (mm)",
                                         "header height (mm)",
                                         "header count",
                                         "width (mm)",
                                         "height (mm)",
                                         "count",
                                         "stitches",
                                         "jumps",
                                         "trims",
                                         "colour changes",
                                         "colour blocks",
                                         "header CO",
                                         "audit"};
        if (trim_jumps == 3)
            head.push_back("hoop");
        EXPECT_EQ(rows[0], head);
        for (size_t k = 0; k < files.size(); k++) {
            SCOPED_TRACE(files[k].first);
            auto [name, header_fields] = split_line(line_of[k], 2);
            auto [true_name, true_fields] = split_line(stitches_of[k], 2);
            const Reckoned want = reckon(files[k].second, trim_jumps);
            auto sizes = [](const std::string &size) {
                size_t x = size.find(" x ");
                return std::pair(size.substr(0, x), size.substr(x + 3, size.size() - x - 5));
            };
            std::vector<std::string> cells = {shown_name(files[k].first),
                                              sizes(header_fields[0]).first,
                                              sizes(header_fields[0]).second,
                                              header_fields[1],
                                              sizes(true_fields[0]).first,
                                              sizes(true_fields[0]).second,
                                              true_fields[1],
                                              std::to_string(want.stitches),
                                              std::to_string(want.jumps),
                                              std::to_string(want.trims),
                                              std::to_string(want.changes),
                                              std::to_string(want.blocks),
                                              want.co,
                                              reasons[k]};
            if (trim_jumps == 3) {
                std::string hoop;
                for (const Design &d : made)
                    if (d.name == files[k].first)
                        hoop = d.hoop;
                if (hoop.empty()) {
                    stitch_reader reader{};
                    stitches_take(reader,
                                  reinterpret_cast<const unsigned char *>(files[k].second.data()),
                                  files[k].second.size());
                    const stitch_summary &sum = reader.summary;
                    const long long w = sum.max_x - sum.min_x, h = sum.max_y - sum.min_y;
                    hoop = w <= 1000 && h <= 1000   ? "100x100"
                           : w <= 1300 && h <= 1800 ? "130x180"
                           : w <= 1800 && h <= 1300 ? "130x180 turned"
                                                    : "none";
                }
                cells.push_back(hoop);
            }
            EXPECT_EQ(rows[k + 1], cells);
        }
    }
    // The rows whose cells were worked out here say what they must.
    const std::vector<std::pair<std::string, std::string>> counted = {
        {"counts", "4 6 1 1 2 2 "}, {"jumps_only", "0 4 1 0 0 0 "}, {"co_wrong", "2 0 0 1 2 7 "}};
    for (const auto &[name, want] : counted)
        for (const auto &[file, bytes] : files)
            if (file == name) {
                const Reckoned r = reckon(bytes, 3);
                std::ostringstream got;
                for (long long n : {r.stitches, r.jumps, r.trims, r.changes, r.blocks})
                    got << n << " ";
                EXPECT_EQ(got.str() + r.co + " ", want) << name;
            }
    EXPECT_TRUE(reals > 0 || !std::filesystem::is_directory(real));
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--hoop", "100x100", "--stitches", folder},
             {"--hoop", "100x100", folder},
             {"--trim-jumps", "3", "--audit", folder},
             {"--csv", "--hoop", "100", folder},
             {"--csv", "--hoop", "100x100", "--hoop", "130x180", folder},
             {"--csv", "--hoop"},
             {"--csv", "--trim-jumps", "0", folder},
             {"--csv", "--trim-jumps", "x", folder},
             {"--csv", "--html", folder}}) {
        std::string said;
        for (const std::string &a : args)
            said += a + " ";
        SCOPED_TRACE(said);
        const Outcome r = run(args);
        EXPECT_EQ(describe(r), "exit 1");
        EXPECT_EQ(r.out, "");
    }
    // The runs' streams lie beside the folder.
    std::filesystem::remove(top + ".stdout");
    std::filesystem::remove(top + ".stderr");
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The thumbnail of the whole file, as the page draws it.
std::string thumbnail_of(const std::string &file) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(file.data());
    stitch_reader first{}, again{};
    stitches_take(first, bytes, file.size());
    thumbnail t{};
    thumbnail_start(t, first.summary);
    stitches_take(again, bytes, file.size(), thumbnail_take, &t);
    page_text svg{};
    thumbnail_finish(t, svg);
    thumbnail_free(t);
    std::string text(svg.bytes ? svg.bytes : "", svg.used);
    free(svg.bytes);
    return text;
}

// --html draws a design from all of its bytes, whether they are few enough
// for its reader to keep from the first read (256 KiB) or the file is read
// again: a walk, then a colour change and a run away from it in the last
// records, and a record cut short at the end.
TEST(EndToEnd, CataloguePageDrawsTheWholeFile) {
    const std::string catalogue = catalogue_under_test();
    const struct Design {
        const char *name;
        size_t size;
    } designs[] = {
        {"a_fewer_bytes_than_a_reader_keeps", 200000},
        {"b_as_many_as_a_reader_keeps", 262144},
        {"c_a_byte_more_than_a_reader_keeps", 262145},
        {"d_twice_as_many_as_a_reader_keeps", 525000},
    };
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    std::vector<std::string> files;
    for (const Design &d : designs) {
        std::string file = header("w", "1", "0", "0", "0", "0");
        size_t records = (d.size - file.size()) / 3;
        for (size_t k = 0; k + 31 < records; k++)
            file += record(k / 20 % 2 ? -7 : 7, k / 400 % 2 ? -3 : 3);
        file += record(0, 0, Kind::Colour);
        for (int k = 0; k < 30; k++)
            file += record(60, 60);
        file += std::string("\x01\x02").substr(0, d.size - file.size());
        ASSERT_EQ(file.size(), d.size);
        ASSERT_TRUE(write_file(dir + "/" + d.name + ".dst", file));
        files.push_back(file);
    }
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {catalogue, "--html", dir});
    Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    EXPECT_EQ(describe(r), "exit 0");
    size_t at = 0;
    for (size_t k = 0; k < files.size(); k++) {
        SCOPED_TRACE(designs[k].name);
        size_t from = r.out.find("<figure>", at), to = r.out.find("<figcaption>", from);
        ASSERT_NE(to, std::string::npos);
        from += strlen("<figure>");
        std::string want = thumbnail_of(files[k]);
        ASSERT_NE(want.find("<path", want.find("<path") + 1), std::string::npos) << "one colour";
        EXPECT_EQ(r.out.substr(from, to - from), want);
        at = to;
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// A page many times the output's buffer is written whole: every figure,
// in order, and the page's end.
TEST(EndToEnd, CataloguePageLargerThanTheOutputBuffer) {
    const std::string catalogue = catalogue_under_test();
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string design =
        header("p", "4", "10", "20", "20", "0") + record(10, 0) + record(0, 20) + kEnd;
    std::vector<std::string> names;
    for (int k = 0; k < 1000; k++) {
        std::string name = std::to_string(k);
        name.insert(0, 4 - name.size(), '0');
        names.push_back(name);
        ASSERT_TRUE(write_file(std::string(dir).append("/").append(name).append(".dst"), design));
    }
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {catalogue, "--html", dir});
    Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    EXPECT_EQ(describe(r), "exit 0");
    EXPECT_GT(r.out.size(), (size_t)3 * 65536);
    EXPECT_EQ(r.out.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), (size_t)16)),
              "</body>\n</html>\n");
    std::vector<std::string> shown;
    const std::string open = "<figure><svg", name = "<div class=\"n\">";
    for (size_t at = r.out.find(open); at != std::string::npos; at = r.out.find(open, at + 1)) {
        size_t n = r.out.find(name, at);
        ASSERT_NE(n, std::string::npos);
        n += name.size();
        shown.push_back(r.out.substr(n, r.out.find("</div>", n) - n));
    }
    EXPECT_EQ(shown, names);
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// Folders so deep that their paths pass PATH_MAX, a design in each: with
// -r every one is a line or a name, as vorlin per file gives them, even
// with 64 descriptors: the folders opened one by one on the way down are
// closed again.
TEST(EndToEnd, CatalogueOfTreeDeeperThanAnyPath) {
    const std::string program = program_under_test(), catalogue = catalogue_under_test();
    if (ends_with(program, ".exe"))
        GTEST_SKIP() << "Windows paths are limited otherwise";
    const std::vector<std::string> emulator = emulator_words();
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    ASSERT_TRUE(write_file(dir + "/a.dst", rose()));
    std::vector<std::string> designs = {"a.dst"};
    std::string path;
    int at = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; depth < 20 && at >= 0; depth++) {
        const std::string leaf = std::string(250, (char)('a' + depth));
        ASSERT_EQ(mkdirat(at, leaf.c_str(), 0755), 0);
        int next = openat(at, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = next;
        path += leaf + "/";
        for (const char *name : {"x.dst", "y.dst"}) {
            int fd = openat(at, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_EQ(write(fd, rose().data(), rose().size()), (ssize_t)rose().size());
            close(fd);
            designs.push_back(path + name);
        }
    }
    ASSERT_GE(at, 0);
    close(at);
    std::sort(designs.begin(), designs.end());
    std::string want_out, want_err;
    for (const std::string &d : designs) {
        std::vector<std::string> argv = emulator;
        argv.insert(argv.end(), {program, d});
        Outcome one = spawn(argv, dir, Out::Captured, make_input(In::Null, ""), nullptr);
        if (describe(one) == "exit 0")
            want_out += one.out;
        else
            want_err += "not catalogued: " + d + "\n";
    }
    std::vector<std::string> argv = emulator;
    argv.insert(argv.end(), {catalogue, "-r", dir});
    // An emulator has descriptors of its own.
    Outcome all = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr, kDeadlineMs,
                        -1, 0, {.descriptors = emulator.empty() ? 64 : 0});
    EXPECT_EQ(describe(all), "exit 0");
    EXPECT_EQ(all.out, want_out);
    EXPECT_EQ(all.err, want_err);
    EXPECT_EQ(want_out, "a;" + kRoseAfterName);
    // Deeper than rm(1)'s paths too: it removes a folder at a time.
    if (!HasFailure()) {
        pid_t rm = fork();
        if (rm == 0) {
            execlp("rm", "rm", "-rf", top.c_str(), (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        EXPECT_TRUE(rm > 0 && waitpid(rm, &status, 0) == rm && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0);
    }
}

// A folder mounted again inside itself, as a share whose server follows
// links shows one: it is named and not entered, and each design comes
// once.
TEST(EndToEnd, CatalogueOfFolderInsideItself) {
    const std::string catalogue = catalogue_under_test();
    if (ends_with(catalogue, ".exe"))
        GTEST_SKIP() << "bind mounts are Linux's";
    if (const std::string why = why_no_private_mount(); !why.empty())
        GTEST_SKIP() << why;
    const std::string top = make_temp_dir(), dir = top + "/designs";
    std::filesystem::create_directories(dir + "/sub/loop");
    ASSERT_TRUE(write_file(dir + "/a.dst", rose()));
    ASSERT_TRUE(write_file(dir + "/sub/b.dst", rose()));
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {catalogue, "-r", dir});
    Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr, kDeadlineMs, -1,
                      0, {.binds = {{dir, dir + "/sub/loop"}}});
    if (describe(r) == "exit 125")
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(describe(r), "exit 0");
    EXPECT_EQ(r.out, "a;" + kRoseAfterName + "sub/b;" + kRoseAfterName);
    EXPECT_EQ(r.err, "vorlin-catalogue: a folder inside itself, not entered: sub/loop\n");
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// Readers stay a window ahead of the writing: with the output held up,
// memory peaks near where it does when the output flows.
TEST(EndToEnd, CatalogueMemoryBoundedWhileOutputWaits) {
    const std::string catalogue = catalogue_under_test();
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer keeps what is freed";
    if (ends_with(catalogue, ".exe") || !emulator_words().empty())
        GTEST_SKIP() << "an emulator's memory is its own";
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    for (int k = 0; k < 30000; k++)
        ASSERT_TRUE(write_file(dir + "/" + std::to_string(k) + ".dst", rose()));
    const std::vector<std::string> argv = {catalogue, dir};
    Outcome flowing = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    Outcome waiting = spawn(argv, top, Out::NonBlocking, make_input(In::Null, ""), nullptr);
    EXPECT_EQ(describe(flowing), "exit 0");
    EXPECT_EQ(describe(waiting), "exit 0");
    EXPECT_EQ(waiting.out, flowing.out);
    EXPECT_LE(waiting.peak_kib, flowing.peak_kib * 3 / 2 + 4096)
        << "flowing: " << flowing.peak_kib << " KiB";
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The names of a page's figures, as they are written.
std::vector<std::string> figure_names(const std::string &page) {
    std::vector<std::string> names;
    const std::string open = "<div class=\"n\">";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        names.push_back(page.substr(at, page.find("</div>", at) - at));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The page names each design as the folder holds it: on Windows from its
// UTF-16 name, whatever the ANSI code page makes of it (two names that
// code page 1252 cannot hold are both "??" there), and cut as vorlin cuts
// its ANSI form; format characters show as boxed code points, not obeyed.
// The folder's name in the title too.
TEST(EndToEnd, CataloguePageNamesDesignsAsTheFolderHoldThem) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    const std::string nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 日本語
    // U+202E, made so: in a literal it would turn the source around.
    const std::string rlo = std::string("\xe2\x80") + "\xae";
    const struct Design {
        std::string file; // UTF-8, as the folder holds it
        std::string shown;
        // Where the first dot and three bytes after it cut otherwise: on
        // Windows in code page 1252 and 932.
        std::string shown_1252{}, shown_932{};
    } designs[] = {
        {"Ma\xc3\x9f\xc2\xb0.dst", "Ma\xc3\x9f\xc2\xb0"},
        {"CAF\xc3\x89\xe2\x80\x99.dst", "CAF\xc3\x89\xe2\x80\x99"},
        {"\xc5\x99"
         "eka.dst",
         "\xc5\x99"
         "eka"},
        {nihongo + ".dst", nihongo},
        {"\xe4\xb8\xad\xe6\x96\x87.dst", "\xe4\xb8\xad\xe6\x96\x87"}, // 中文
        {"rose" + rlo + "gnp.dst", "rose<kbd>U+202E</kbd>gnp"},
        {"size" + rlo + " mm01 x 01.dst", "size<kbd>U+202E</kbd> mm01 x 01"},
        {"zero\xe2\x80\x8bwidth\xe2\x80\x8d.dst", "zero<kbd>U+200B</kbd>width<kbd>U+200D</kbd>"},
        {"x." + nihongo + ".dst", "x\xe6\x9c\xac\xe8\xaa\x9e.dst", "x.dst",
         "x\xef\xbf\xbd\xe8\xaa\x9e.dst"},
    };
    const std::string folder = "\xc5\x99_d\xc3\xa9signs";
    const std::string top = make_temp_dir(), dir = top + "/" + folder;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    for (const Design &d : designs)
        ASSERT_TRUE(write_file(dir + "/" + d.file, rose()));
    std::vector<std::pair<const char *, int>> code_pages = {{nullptr, 0}};
    if (windows)
        code_pages = {{"C.UTF-8", 1252}, {"ja_JP.UTF-8", 932}};
    for (const auto &[locale, code_page] : code_pages) {
        SCOPED_TRACE(code_page);
        std::vector<std::string> want;
        for (const Design &d : designs)
            want.push_back(code_page == 1252 && !d.shown_1252.empty() ? d.shown_1252
                           : code_page == 932 && !d.shown_932.empty() ? d.shown_932
                                                                      : d.shown);
        std::sort(want.begin(), want.end());
        std::vector<std::string> argv = emulator_words();
        argv.insert(argv.end(), {catalogue, "--html", windows ? "Z:" + windows_path(dir) : dir});
        Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), locale);
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(figure_names(r.out), want);
        EXPECT_NE(r.out.find(folder + "</title>"), std::string::npos) << r.out.substr(0, 400);
        EXPECT_NE(r.out.find(folder + "</h1>"), std::string::npos);
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The loop check knows folders by their device and inode together: a
// tmpfs mounted on a subfolder of another has the same inode, 1, at its
// root, and is a folder of its own.
TEST(EndToEnd, CatalogueOfFileSystemMountedInAnother) {
    const std::string catalogue = catalogue_under_test();
    if (ends_with(catalogue, ".exe") || geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    ASSERT_TRUE(write_file(top + "/rose", rose()));
    // The mounts are made in a mount namespace of the run's own, and the
    // designs in them: nothing is left mounted.
    const std::string script =
        "mount -t tmpfs vorlin-test designs && mkdir designs/sub && cp rose designs/a.dst && "
        "mount -t tmpfs vorlin-test designs/sub && mkdir designs/sub/deeper && "
        "cp rose designs/sub/b.dst && cp rose designs/sub/deeper/c.dst && "
        "[ \"$(stat -c %i designs)\" = \"$(stat -c %i designs/sub)\" ] || exit 125; exec \"$@\"";
    std::vector<std::string> argv = {"unshare", "--mount", "--propagation", "private",
                                     "sh",      "-c",      script,          "sh"};
    const std::vector<std::string> emulator = emulator_words();
    argv.insert(argv.end(), emulator.begin(), emulator.end());
    argv.insert(argv.end(), {catalogue, "-r", "designs"});
    Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
    if (describe(r) != "exit 0" && r.out.empty() &&
        (describe(r) == "exit 125" || r.err.find("unshare") != std::string::npos ||
         r.err.find("mount") != std::string::npos))
        GTEST_SKIP() << "no mount namespace, or no tmpfs with the same inode at both roots: "
                     << r.err;
    EXPECT_EQ(describe(r), "exit 0");
    EXPECT_EQ(r.out,
              "a;" + kRoseAfterName + "sub/b;" + kRoseAfterName + "sub/deeper/c;" + kRoseAfterName);
    EXPECT_EQ(r.err, "");
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

TEST(EndToEnd, Table) {
    const std::string program = program_under_test();
    const std::vector<std::string> emulator = emulator_words();
    const bool windows = ends_with(program, ".exe");
    const bool root = geteuid() == 0;
    const std::string top = make_temp_dir();

    const std::string catalogue = catalogue_under_test();
    // An unprivileged uid may not reach the build tree, so it runs a copy.
    const std::string copy = top + "/vorlin-copy", catalogue_copy = top + "/catalogue-copy";
    for (const auto &[from, to] :
         {std::pair(program, copy), std::pair(catalogue, catalogue_copy)}) {
        std::filesystem::copy_file(from, to);
        ASSERT_EQ(chmod(to.c_str(), 0755), 0);
    }
    // Root runs the unreadable rows as nobody, which a user namespace that
    // maps root alone (reprotest's) does not have: those rows are skipped.
    const bool as_nobody = root && can_become_nobody();

    const std::vector<std::string> ports =
        port_standins(windows ? env("VORLIN_PORT_STANDINS") : "");
    OpenWatch standins(ports);
    if (!ports.empty()) {
        close(open(ports[0].c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(standins.opened(), "com1 ") << "the watch on the port stand-ins saw no open";
    }

    int serial = 0;
    for (const Row &row : rows()) {
        if (row.on == (windows ? On::Posix : On::Windows))
            continue;
        SCOPED_TRACE(row.name);
        // A sanitizer's or an emulator's own memory passes any small limit,
        // and an emulator has descriptors of its own.
        if ((row.memory_kib > 0 && (kSanitized || !emulator.empty())) ||
            (row.descriptors > 0 && !emulator.empty()))
            continue;

        std::string dir = top + "/" + std::to_string(serial++);
        std::filesystem::create_directory(dir);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        // The row's fixture, each step checked: a row must not pass for want
        // of its files.
        bool unreadable = false;
        std::vector<std::string> unreadable_paths;
        std::vector<int> writers;
        for (const File &f : row.files) {
            const std::string path = dir + "/" + f.path;
            std::filesystem::create_directories(dirname(path));
            if (!f.link.empty()) {
                ASSERT_EQ(symlink(f.link.c_str(), path.c_str()), 0) << path;
            } else if (f.fifo) {
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
                // Read and write, so that the open waits for no reader;
                // the bytes fit in the FIFO's buffer.
                int fd = f.fed ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
                if (f.fed) {
                    ASSERT_EQ(write(fd, f.bytes.data(), f.bytes.size()), (ssize_t)f.bytes.size());
                    writers.push_back(fd);
                }
            } else if (!ends_with(f.path, "/")) {
                ASSERT_TRUE(write_file(path, f.bytes)) << "cannot write " << path;
            }
            if (f.dos != 0) {
                std::ostringstream value;
                value << "0x" << std::hex << f.dos;
                const std::string text = value.str();
                ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0), 0)
                    << path << ": " << std::strerror(errno);
            }
            if (f.unreadable)
                unreadable_paths.push_back(path);
        }
        // Whatever the umask, nobody reads what the row does not lock, and
        // the locked parts get their modes back before the clean-up.
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
            if (e.is_symlink() || e.is_fifo())
                continue;
            ASSERT_EQ(chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644), 0) << e.path();
        }
        for (const std::string &path : unreadable_paths) {
            ASSERT_EQ(chmod(path.c_str(), 0), 0) << path;
            unreadable = true;
        }
        if (unreadable && root && !as_nobody) {
            std::printf("skipped %s: root cannot become nobody here\n", row.name.c_str());
            for (const std::string &path : unreadable_paths)
                ASSERT_EQ(chmod(path.c_str(), ends_with(path, "/") ? 0755 : 0644), 0) << path;
            continue;
        }

        // A wrapper is a program of this machine: the emulator comes after it.
        std::vector<std::string> argv;
        if (unreadable && root) {
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            argv.insert(argv.end(), emulator.begin(), emulator.end());
            argv.push_back(row.catalogue ? catalogue_copy : copy);
        } else if (row.hold == Hold::Read || row.hold == Hold::Write || row.hold == Hold::Pipe ||
                   (windows && row.stdout_to == Out::NonBlocking)) {
            const char *how = row.hold == Hold::Write  ? "write"
                              : row.hold == Hold::Pipe ? "pipe"
                              : row.hold == Hold::Read ? "read"
                                                       : "nowait";
            argv = emulator;
            argv.insert(argv.end(), {dirname(program) + "/hold_open.exe", how});
        } else {
            argv = emulator;
            argv.push_back(row.catalogue ? catalogue : program);
        }
        // The row's folder as Windows names it, with and without its drive.
        const std::string windows_dir = windows_path(dir);
        for (const std::string &arg : row.args)
            argv.push_back(replace(arg, "@DIR@", "Z:" + windows_dir));
        const std::string want_out = replace(row.out, "@PATH@", windows_dir);

        pid_t holder = -1;
        if (row.hold == Hold::Lease) {
            holder = hold_lease(dir + "/" + row.files[0].path, -1, row.let_go_ms);
            ASSERT_GT(holder, 0) << "cannot take a write lease: " << std::strerror(errno);
        }
        const std::string drive_t = env("WINEPREFIX") + "/dosdevices/t:";
        if (row.on_drive_t) {
            ASSERT_NE(env("WINEPREFIX"), "") << "no wine prefix to map T: in";
            std::filesystem::remove(drive_t);
            ASSERT_EQ(symlink(dir.c_str(), drive_t.c_str()), 0) << drive_t;
        }
        Input in = make_input(row.stdin_from, row.input);
        if (row.locale) {
            locale_t l = newlocale(LC_ALL_MASK, row.locale, (locale_t)0);
            ASSERT_TRUE(l) << row.locale << " is not generated: localedef -i ja_JP -f UTF-8 "
                           << row.locale;
            freelocale(l);
        }
        // hold_open.exe makes the non-blocking pipe and hands its contents on.
        const bool nowait = windows && row.stdout_to == Out::NonBlocking;
        Outcome r = spawn(argv, dir, nowait ? Out::Captured : row.stdout_to, in, row.locale,
                          kDeadlineMs, -1, row.room,
                          {.descriptors = row.descriptors,
                           .memory_kib = row.memory_kib,
                           .errors_gone = row.errors_gone});
        if (row.on_drive_t)
            std::filesystem::remove(drive_t);
        if (holder > 0) {
            int status = 0;
            waitpid(holder, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the lease holder was never asked to let go";
        }
        for (int fd : {in.fd, in.keep})
            if (fd >= 0)
                close(fd);
        if (in.writer > 0)
            waitpid(in.writer, nullptr, 0);
        for (int fd : writers)
            close(fd);
        if (row.stdout_to == Out::NonBlocking && !windows) {
            EXPECT_LT(r.cpu_seconds, 0.2) << "busy while the output was full";
        }
        for (const std::string &path : unreadable_paths)
            EXPECT_EQ(chmod(path.c_str(), ends_with(path, "/") ? 0755 : 0644), 0) << path;
        EXPECT_EQ(describe(r), "exit " + std::to_string(row.exit));
        EXPECT_EQ(r.out, want_out);
        if (row.err.find("{{") == std::string::npos)
            EXPECT_EQ(r.err, row.err);
        else
            EXPECT_TRUE(with_reasons(row.err, r.err, windows))
                << "standard error: " << r.err << "wanted, {{ }} a reason: " << row.err;
        EXPECT_EQ(standins.opened(), "") << "a port stand-in was opened";
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// vorlin-catalogue as command-line tools are: --help, -h (and /? on
// Windows) print the usage and every option on standard output, --version
// the version, each with exit 0 and nothing on standard error, wherever
// they stand among the options; a help that cannot be written exits 3.
TEST(EndToEnd, CatalogueHelpAndVersion) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    const std::string top = make_temp_dir();
    const std::string usage = "usage: vorlin-catalogue [--stitches | --audit | --html | --csv]\n"
                              "                        [--hoop WxH[,WxH...]] [--trim-jumps N] [-r] "
                              "[FOLDER]\n";
    const std::string version = std::string("vorlin-catalogue ") + VORLIN_VERSION + "\n";
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool version = false;
        On on = On::Both;
        Out to = Out::Captured;
    } rows[] = {
        {"help", {"--help"}},
        {"h", {"-h"}},
        {"help_after_options_and_a_folder", {"-r", "--html", "none", "--help"}},
        {"slash_question_mark_on_windows", {"/?"}, false, On::Windows},
        {"version", {"--version"}, true},
        {"version_after_an_option", {"-r", "--version"}, true},
        {"help_to_full_disk_exits_3", {"--help"}, false, On::Both, Out::Full},
    };
    for (const auto &row : rows) {
        if (row.on == (windows ? On::Posix : On::Windows))
            continue;
        SCOPED_TRACE(row.name);
        std::vector<std::string> argv = emulator_words();
        argv.push_back(catalogue);
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        Outcome r = spawn(argv, top, row.to, make_input(In::Null, ""), nullptr);
        if (row.to == Out::Full) {
            EXPECT_EQ(describe(r), "exit 3");
            EXPECT_EQ(r.err, "vorlin-catalogue: standard output could not be written\n");
            continue;
        }
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "");
        if (row.version) {
            EXPECT_EQ(r.out, version);
            continue;
        }
        EXPECT_EQ(r.out.substr(0, usage.size()), usage);
        for (const char *option :
             {"  --stitches ", "  --audit ", "  --html ", "  --csv ", "  --hoop ",
              "  --trim-jumps ", "  -r ", "  -- ", "  -h, --help ", "  --version "})
            EXPECT_NE(r.out.find(option), std::string::npos) << option << " is not in the help";
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// An option given twice is the option given once, whichever it is.
TEST(EndToEnd, CatalogueOptionTwiceIsOnce) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    const std::string top = make_temp_dir(), dir = top + "/designs";
    std::filesystem::create_directories(dir + "/sub");
    ASSERT_TRUE(write_file(dir + "/a.dst", rose()));
    ASSERT_TRUE(write_file(dir + "/sub/b.dst", rose()));
    ASSERT_TRUE(write_file(dir + "/short.dst", "short"));
    const std::string folder = windows ? "Z:" + windows_path(dir) : dir;
    const std::vector<std::vector<std::string>> options = {{"-r"},
                                                           {"--stitches"},
                                                           {"--audit"},
                                                           {"--html"},
                                                           {"--csv"},
                                                           {"--csv", "--hoop", "100x100"},
                                                           {"--csv", "--trim-jumps", "4"}};
    for (const auto &option : options) {
        SCOPED_TRACE(option.back());
        std::vector<std::string> once = emulator_words();
        once.push_back(catalogue);
        once.insert(once.end(), option.begin(), option.end());
        once.push_back(folder);
        std::vector<std::string> twice = emulator_words();
        twice.push_back(catalogue);
        twice.insert(twice.end(), option.begin(), option.end());
        twice.insert(twice.end(), option.begin(), option.end());
        twice.push_back(folder);
        Outcome a = spawn(once, top, Out::Captured, make_input(In::Null, ""), nullptr);
        Outcome b = spawn(twice, top, Out::Captured, make_input(In::Null, ""), nullptr);
        EXPECT_EQ(describe(a), "exit 0");
        EXPECT_EQ(describe(b), "exit 0");
        EXPECT_NE(a.out, "");
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, a.err);
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// The reading keeps memory from one design for the next, a reader's and
// the read-ahead's: nothing of an earlier design may show in a later one.

// Runs with this process's CPUs cut to its first: the catalogue then has
// one reader, which reads each design after the one before.
Outcome spawn_on_one_cpu(const std::vector<std::string> &argv, const std::string &dir) {
    cpu_set_t all, one;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return spawn(argv, dir, Out::Captured, make_input(In::Null, ""), nullptr);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    Outcome r = spawn(argv, dir, Out::Captured, make_input(In::Null, ""), nullptr);
    sched_setaffinity(0, sizeof all, &all);
    return r;
}

// A small design read after a large one by the same reader: what its
// reader kept of the large one's bytes is drawn in neither. The small
// ones have no end record, which would stop the drawing before any
// stale byte.
TEST(EndToEnd, CataloguePageDrawsEachDesignFromItsOwnBytes) {
    const std::string catalogue = catalogue_under_test();
    const std::string top = make_temp_dir(), dir = top + "/designs";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    std::string large = header("l", "60001", "0", "0", "0", "0");
    for (int k = 0; k < 60000; k++)
        large += record(k / 50 % 2 ? -9 : 9, k / 700 % 2 ? -5 : 5);
    large += kEnd;
    const std::string small = header("s", "2", "1", "0", "1", "0") + record(5, 5) + record(-3, 2);
    for (int k = 0; k < 8; k++) {
        ASSERT_TRUE(write_file(dir + "/" + std::to_string(k) + "a.dst", large));
        ASSERT_TRUE(write_file(dir + "/" + std::to_string(k) + "b.dst", small));
    }
    std::vector<std::string> argv = emulator_words();
    argv.insert(argv.end(), {catalogue, "--html", dir});
    Outcome r = spawn_on_one_cpu(argv, top);
    EXPECT_EQ(describe(r), "exit 0");
    const std::string drawn[] = {thumbnail_of(large), thumbnail_of(small)};
    size_t at = 0;
    for (int k = 0; k < 16; k++) {
        SCOPED_TRACE(std::to_string(k / 2) + (k % 2 ? "b" : "a"));
        size_t from = r.out.find("<figure>", at), to = r.out.find("<figcaption>", from);
        ASSERT_NE(to, std::string::npos);
        from += strlen("<figure>");
        EXPECT_EQ(r.out.substr(from, to - from), drawn[k % 2]);
        at = to;
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// More designs than the read-ahead holds, and after them, with -r, one
// whose path from the folder is past 255 bytes: its first 255 name
// nothing, so it gives no line, in every form, whatever the design that
// was read ahead in its place before.
TEST(EndToEnd, CatalogueDesignAfterManyGivesOnlyItsOwn) {
    const std::string catalogue = catalogue_under_test();
    const bool windows = ends_with(catalogue, ".exe");
    const std::string top = make_temp_dir(), dir = top + "/designs";
    const int count = 5000;
    const std::string folder(200, 'z'),
        cut = folder + (windows ? "\\" : "/") + std::string(100, 'x') + ".dst";
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/" + folder));
    for (int k = 0; k < count; k++)
        ASSERT_TRUE(write_file(dir + "/" + std::to_string(10000 + k) + ".dst", rose()));
    ASSERT_TRUE(write_file(dir + "/" + folder + "/" + std::string(100, 'x') + ".dst", rose()));
    const struct {
        const char *name;
        const char *form;
        const char *each; // what each design's output starts with
    } rows[] = {
        {"lines", nullptr, "1"},
        {"stitches", "--stitches", "1"},
        {"page", "--html", "<figure>"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> argv = emulator_words();
        argv.insert(argv.end(), {catalogue, "-r"});
        if (row.form)
            argv.push_back(row.form);
        argv.push_back(dir);
        Outcome r = spawn(argv, top, Out::Captured, make_input(In::Null, ""), nullptr);
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.err, "not catalogued: " + cut + "\n");
        int designs = 0;
        for (size_t at = 0; (at = r.out.find(row.each, at)) != std::string::npos; at++)
            if (at == 0 || r.out[at - 1] == '\n' || row.each[0] == '<')
                designs++;
        EXPECT_EQ(designs, count);
        EXPECT_EQ(r.out.find(std::string(50, 'x')), std::string::npos) << "a stale line";
    }
    if (!HasFailure())
        std::filesystem::remove_all(top);
}

// Storage that fails, from the tests' own FUSE file system (tests/faultfs.cpp):
// reads that fail part-way, never end or come short, opens that are slow or
// wait. Its rows run the programs natively, where FUSE can be mounted.

#ifdef VORLIN_FAULTFS
const char *const kFaultFs = VORLIN_FAULTFS;
#else
const char *const kFaultFs = "";
#endif

bool on_path(const char *program) {
    std::istringstream dirs(env("PATH", "/usr/bin:/bin"));
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Why the file system cannot be mounted here, or "".
std::string fuse_unusable() {
    if (*kFaultFs == '\0')
        return "the tests were built without libfuse3 (libfuse3-dev), or for another machine";
    if (ends_with(catalogue_under_test(), ".exe") || !emulator_words().empty())
        return "the programs run under an emulator, and the file system is this machine's";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("no access to /dev/fuse: ") + std::strerror(errno);
    if (!on_path("fusermount3"))
        return "no fusermount3 (fuse3)";
    return "";
}

// faultfs over a folder, mounted on another for as long as this lives, then
// unmounted, however the test ends; the folder that holds both is removed
// with it. faultfs ends with this process too, and then unmounts itself.
class FaultFs {
  public:
    FaultFs() : top_(make_temp_dir()) {}
    FaultFs(const FaultFs &) = delete;
    FaultFs &operator=(const FaultFs &) = delete;
    ~FaultFs() {
        // Removing the folder through a mount left in place would remove
        // its source too.
        if (!unmount()) {
            ADD_FAILURE() << "faultfs is still mounted on " << mounted();
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }
    const std::string &top() const {
        return top_;
    }
    // The source, where the test puts the files the file system serves.
    std::string source() const {
        return top_ + "/source";
    }
    std::string mounted() const {
        return top_ + "/mounted";
    }

    // Mounts the source with faultfs's options and rules; "" once mounted,
    // or why it is not.
    std::string mount(const std::vector<std::string> &options) {
        std::filesystem::create_directories(source());
        std::filesystem::create_directories(mounted());
        const std::string log = top_ + "/faultfs.log";
        // Its options, then the two folders, then the rules.
        std::vector<std::string> all = {kFaultFs};
        std::vector<std::string> rules;
        for (const std::string &o : options)
            (o.find(':') != std::string::npos ? rules : all).push_back(o);
        all.push_back(source());
        all.push_back(mounted());
        all.insert(all.end(), rules.begin(), rules.end());
        std::vector<char *> args;
        args.reserve(all.size() + 1);
        for (std::string &a : all)
            args.push_back(a.data());
        args.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(args[0], args.data());
            _exit(127);
        }
        if (pid_ < 0)
            return std::string("cannot start faultfs: ") + std::strerror(errno);
        for (int waited = 0; waited < 10000; waited += 10) {
            if (is_mounted())
                return "";
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::string why = slurp(log);
                while (!why.empty() && why.back() == '\n')
                    why.pop_back();
                return "faultfs did not mount: " + (why.empty() ? describe_status(status) : why);
            }
            usleep(10000);
        }
        return "faultfs did not mount within 10 s";
    }

    // Lets the opens that wait (hold) go on.
    void release() const {
        if (pid_ > 0)
            kill(pid_, SIGUSR1);
    }

  private:
    static std::string describe_status(int status) {
        Outcome o;
        o.status = status;
        return describe(o);
    }
    bool is_mounted() const {
        struct stat in, at;
        return stat(top_.c_str(), &in) == 0 && stat(mounted().c_str(), &at) == 0 &&
               in.st_dev != at.st_dev;
    }
    bool unmount() {
        if (pid_ > 0) {
            // Asked to stop, faultfs unmounts; killed, fusermount3 does.
            kill(pid_, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int waited = 0; !gone && waited < 5000; waited += 10)
                if (waitpid(pid_, &status, WNOHANG) == pid_)
                    gone = true;
                else
                    usleep(10000);
            if (!gone) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        for (int waited = 0; is_mounted() && waited < 2000; waited += 10)
            usleep(10000);
        if (is_mounted()) {
            pid_t umount = fork();
            if (umount == 0) {
                execlp("fusermount3", "fusermount3", "-u", "-z", mounted().c_str(),
                       (char *)nullptr);
                _exit(127);
            }
            if (umount > 0)
                waitpid(umount, nullptr, 0);
        }
        return !is_mounted();
    }

    std::string top_;
    pid_t pid_ = -1;
};

// A design of about size bytes whose header is right: a walk to and fro,
// and its end record unless without_end.
std::string design_of_size(size_t size, bool without_end = false) {
    const size_t records = (size - 512 - (without_end ? 0 : 3)) / 3;
    std::string body;
    long long x = 0, y = 0, min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (size_t k = 0; k < records; k++) {
        const int dx = k / 20 % 2 ? -7 : 7, dy = k / 400 % 2 ? -3 : 3;
        body += record(dx, dy);
        x += dx;
        y += dy;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    if (!without_end)
        body += kEnd;
    return header("walk", std::to_string(records + (without_end ? 0 : 1)), std::to_string(max_x),
                  std::to_string(-min_x), std::to_string(max_y), std::to_string(-min_y)) +
           body;
}

// Far longer than any form takes on these small folders; a form that reads
// for ever is stopped there.
constexpr int kFaultDeadlineMs = 10000;

Outcome run_in(const std::string &dir, const std::vector<std::string> &argv,
               int deadline_ms = kDeadlineMs, const Limits &limits = {}) {
    return spawn(argv, dir, Out::Captured, make_input(In::Null, ""), nullptr, deadline_ms, -1, 0,
                 limits);
}

// The text of each of a page's figures, by the design's name; "" holds
// what comes before the first and after the last.
std::vector<std::pair<std::string, std::string>> figures(const std::string &page) {
    std::vector<std::pair<std::string, std::string>> by_name;
    const std::string open = "<figure>", close = "</figure>\n", name = "<div class=\"n\">";
    std::string rest;
    size_t at = 0;
    for (size_t from; (from = page.find(open, at)) != std::string::npos;) {
        rest += page.substr(at, from - at);
        size_t to = page.find(close, from);
        to = to == std::string::npos ? page.size() : to + close.size();
        const std::string figure = page.substr(from, to - from);
        size_t n = figure.find(name);
        n = n == std::string::npos ? figure.size() : n + name.size();
        by_name.emplace_back(figure.substr(n, figure.find('<', n) - n), figure);
        at = to;
    }
    by_name.emplace_back("", rest + page.substr(at));
    return by_name;
}

std::string without_lines_of(const std::string &out, const std::string &name) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, name.size() + 1, name + ";") != 0)
            kept += line + "\n";
    return kept;
}

// Each form of vorlin-catalogue, and vorlin, on a design on failing storage
// beside designs that do not fail: what they give on a local disk, or, where
// the storage cannot give the whole design, no truth at all: the line form
// and vorlin, which read 256 bytes, as on a local disk; the stitch forms
// without the design's true size, naming it on standard error with the
// system's reason, exit 2.
TEST(EndToEnd, FormsOnFailingStorage) {
    if (const std::string why = fuse_unusable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string catalogue = catalogue_under_test(), program = program_under_test();
    const struct {
        std::string name;
        std::string rule; // faultfs's, for "faulty.dst"
        std::string design;
        bool unreadable; // the stitch forms cannot know its truth
    } rows[] = {
        {"EIO from 64 KiB on in 270 KB: no true size, named, exit 2", "eio=65536",
         design_of_size(270000), true},
        {"EIO right after the header: no true size, named, exit 2", "eio=512", design_of_size(2000),
         true},
        {"bytes served past its size of 527: read to that size alone", "endless",
         design_of_size(527, true), false},
        {"bytes served past its size of 270 KB: read to that size alone", "endless",
         design_of_size(270000, true), false},
        {"reads of at most 100 bytes in 270 KB: as on a local disk", "short=100",
         design_of_size(270000), false},
        {"reads of one byte: as on a local disk", "short=1", design_of_size(1500), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FaultFs fs;
        std::filesystem::create_directories(fs.source());
        ASSERT_TRUE(write_file(fs.source() + "/a.dst", rose()));
        ASSERT_TRUE(write_file(fs.source() + "/faulty.dst", row.design));
        ASSERT_TRUE(write_file(fs.source() + "/z.dst", design_of_size(3000)));
        if (const std::string why = fs.mount({"faulty.dst:" + row.rule}); !why.empty()) {
            GTEST_SKIP() << why;
        }

        Outcome local = run_in(fs.source(), {program, "faulty.dst"});
        Outcome fused = run_in(fs.mounted(), {program, "faulty.dst"}, kFaultDeadlineMs);
        EXPECT_EQ(describe(local), "exit 0");
        EXPECT_EQ(describe(fused), "exit 0") << "vorlin";
        EXPECT_EQ(fused.out, local.out) << "vorlin";
        for (const char *form : {"", "--stitches", "--audit", "--html"}) {
            SCOPED_TRACE(*form ? form : "the line form");
            std::vector<std::string> argv = {catalogue, "."};
            if (*form)
                argv.insert(argv.begin() + 1, form);
            local = run_in(fs.source(), argv);
            fused = run_in(fs.mounted(), argv, kFaultDeadlineMs);
            // The page is titled with its folder's own name.
            fused.out = replace(fused.out, ">mounted<", ">source<");
            ASSERT_EQ(describe(local), "exit 0");
            ASSERT_EQ(local.err, "");
            // A wrong true size shows only beside a right header.
            if (row.unreadable && std::string(form) == "--audit") {
                ASSERT_EQ(without_lines_of(local.out, "faulty"), local.out)
                    << "the header is not right";
            }
            if (!row.unreadable || !*form) {
                EXPECT_EQ(describe(fused), "exit 0");
                EXPECT_EQ(fused.out, local.out);
                EXPECT_EQ(fused.err, "");
                continue;
            }
            EXPECT_EQ(describe(fused), "exit 2");
            EXPECT_EQ(std::count(fused.err.begin(), fused.err.end(), '\n'), 1) << fused.err;
            EXPECT_NE(fused.err.find("faulty.dst"), std::string::npos) << fused.err;
            // The system's reason, in the words of the program's C library:
            // musl's or this one's.
            EXPECT_TRUE(fused.err.find("I/O error") != std::string::npos ||
                        fused.err.find(std::strerror(EIO)) != std::string::npos)
                << fused.err;
            if (std::string(form) != "--html") {
                EXPECT_EQ(fused.out, without_lines_of(local.out, "faulty"));
                continue;
            }
            for (const auto &[name, figure] : figures(fused.out)) {
                if (name == "faulty") {
                    EXPECT_EQ(figure.find("class=\"t\""), std::string::npos)
                        << "a true size on the page: " << figure;
                }
            }
            // The page counts the designs it shows: the failed one is not
            // among them.
            auto others = [](const std::string &page, int shown) {
                auto all = figures(page);
                all.erase(std::remove_if(all.begin(), all.end(),
                                         [](const auto &f) { return f.first == "faulty"; }),
                          all.end());
                const std::string count = '>' + std::to_string(shown) + " designs<";
                for (auto &[name, text] : all)
                    if (name.empty())
                        text = replace(text, count, ">N designs<");
                return all;
            };
            EXPECT_EQ(others(fused.out, 2), others(local.out, 3));
        }
    }
}

// vorlin on a pipe whose writer sends the header in two writes, as ssh does
// with a design from another machine: the line, as from a file.
TEST(EndToEnd, HeaderInTwoWritesThroughAPipe) {
    const std::string program = program_under_test();
    if (ends_with(program, ".exe"))
        GTEST_SKIP() << "Windows has no /dev/stdin";
    for (size_t first : {1, 100, 255, 256}) {
        SCOPED_TRACE("the first write " + std::to_string(first) + " bytes");
        const std::string top = make_temp_dir(), run = top + "/run", bytes = rose();
        ASSERT_TRUE(std::filesystem::create_directory(run));
        int p[2];
        ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
        Input in;
        in.fd = p[0];
        in.writer = fork();
        if (in.writer == 0) {
            close(p[0]);
            bool sent = write(p[1], bytes.data(), first) == (ssize_t)first;
            usleep(200 * 1000);
            sent = sent && write(p[1], bytes.data() + first, bytes.size() - first) ==
                               (ssize_t)(bytes.size() - first);
            _exit(sent ? 0 : 1);
        }
        close(p[1]);
        std::vector<std::string> argv = emulator_words();
        argv.insert(argv.end(), {program, "/dev/stdin"});
        Outcome r = spawn(argv, run, Out::Captured, in, nullptr);
        close(in.fd);
        waitpid(in.writer, nullptr, 0);
        EXPECT_EQ(describe(r), "exit 0");
        EXPECT_EQ(r.out, "/dev/stdin;" + kRoseAfterName);
        std::filesystem::remove_all(top);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ten designs whose opens take 2 s each, first in name order among 200, as
// offline files or a share under load give them: the catalogue reads the
// others, and the slow ones side by side, in no longer than eight runs of
// vorlin at a time take. The measure is loose (a busy machine slows both);
// bench/storage gives the ratio.
TEST(EndToEnd, SlowOpensDoNotQueue) {
    if (const std::string why = fuse_unusable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string catalogue = catalogue_under_test(), program = program_under_test();
    FaultFs fs;
    std::filesystem::create_directories(fs.source());
    Row designs;
    add_numbered_roses(designs, 200);
    for (const File &f : designs.files)
        ASSERT_TRUE(write_file(fs.source() + "/" + f.path, f.bytes));
    if (const std::string why = fs.mount({"00[0-9].dst:open_ms=2000"}); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string run = fs.top() + "/run";
    std::filesystem::create_directories(run);
    auto start = std::chrono::steady_clock::now();
    Outcome per_file =
        run_in(fs.mounted(),
               {"sh", "-c", "printf '%s\\n' *.dst | xargs -P8 -n1 '" + program + "' | wc -l"});
    const double per_file_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    Outcome all = run_in(run, {catalogue, fs.mounted()}, 60000);
    const double catalogue_s = seconds_since(start);
    EXPECT_EQ(per_file.out, "200\n");
    EXPECT_EQ(describe(all), "exit 0");
    EXPECT_EQ(all.out, designs.out);
    EXPECT_LE(catalogue_s, 1.5 * per_file_s)
        << "the catalogue: " << catalogue_s << " s; xargs -P8 -n1 vorlin: " << per_file_s << " s";
    std::printf("slow opens: the catalogue %.2f s, xargs -P8 -n1 vorlin %.2f s\n", catalogue_s,
                per_file_s);
}

// 2,000 designs of which the 1,900th waits to open: while it waits, the
// output file holds the 1,899 lines before it, which an interrupted run
// would otherwise lose; once it opens, the rest.
TEST(EndToEnd, StalledDesignHoldsBackNoLineBeforeIt) {
    if (const std::string why = fuse_unusable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string catalogue = catalogue_under_test();
    FaultFs fs;
    std::filesystem::create_directories(fs.source());
    std::string before, after;
    for (int k = 0; k < 2000; k++) {
        char name[16];
        (void)std::snprintf(name, sizeof name, "%04d", k);
        ASSERT_TRUE(write_file(fs.source() + "/" + name + ".dst", rose()));
        (k < 1899 ? before : after) += name + (";" + kRoseAfterName);
    }
    if (const std::string why = fs.mount({"1899.dst:hold"}); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string run = fs.top() + "/run";
    std::filesystem::create_directories(run);
    // spawn's output file, read while the run waits; the open is let go
    // once it holds every line before, or after 10 s.
    std::string seen;
    std::thread watch([&] {
        for (int waited = 0; waited < 10000 && seen.size() < before.size(); waited += 20) {
            usleep(20000);
            seen = slurp(run + ".stdout");
        }
        usleep(200000);
        seen = slurp(run + ".stdout");
        fs.release();
    });
    Outcome r = run_in(run, {catalogue, fs.mounted()}, 40000);
    watch.join();
    EXPECT_EQ(seen, before) << "while 1899.dst waited to open";
    EXPECT_EQ(describe(r), "exit 0");
    EXPECT_EQ(r.out, before + after);
}

// --html of 2,000 designs on a share that answers every request 20 ms late
// runs whole within 100,000 KiB of address space: what its readers keep
// ahead is a budget of the work, not a chunk or two a reader however many
// readers the slow share calls for.
TEST(EndToEnd, PageOfSlowShareWithinBoundedMemory) {
    if (const std::string why = fuse_unusable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    if (kSanitized)
        GTEST_SKIP() << "a sanitizer's own memory passes any small limit";
    const std::string catalogue = catalogue_under_test();
    FaultFs fs;
    std::filesystem::create_directories(fs.source());
    const std::string sample = slurp(VORLIN_SOURCE_DIR "/samples/rose.dst");
    ASSERT_GT(sample.size(), 512u);
    for (int k = 0; k < 2000; k++)
        ASSERT_TRUE(write_file(fs.source() + "/" + std::to_string(k) + ".dst", sample));
    if (const std::string why = fs.mount({"-d", "20"}); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Outcome local = run_in(fs.source(), {catalogue, "--html", "."});
    Outcome fused =
        run_in(fs.mounted(), {catalogue, "--html", "."}, 120000, {.memory_kib = 100000});
    ASSERT_EQ(describe(local), "exit 0");
    EXPECT_EQ(describe(fused), "exit 0");
    EXPECT_EQ(fused.err, "");
    // The page is titled with its folder's own name.
    EXPECT_TRUE(replace(fused.out, ">mounted<", ">source<") == local.out)
        << "the page differs from the local disk's";
}

} // namespace
