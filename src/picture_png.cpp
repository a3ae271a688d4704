// SPDX-License-Identifier: MIT
#include "picture_png.h"

#include <png.h>
#include <setjmp.h>

namespace {

// libpng hands over a chunk in several small pieces: they are gathered
// into writes of a block each.
struct sink {
    os_file f;
    int used;
    unsigned char bytes[65536];
};

void flush_sink(png_structp png) {
    sink &s = *(sink *)png_get_io_ptr(png);
    if (s.used > 0 && !os_write_to(s.f, s.bytes, s.used))
        png_error(png, "write");
    s.used = 0;
}

void write_sink(png_structp png, png_bytep data, size_t n) {
    sink &s = *(sink *)png_get_io_ptr(png);
    while (n > 0) {
        if (s.used == (int)sizeof s.bytes)
            flush_sink(png);
        size_t room = sizeof s.bytes - (size_t)s.used, k = n < room ? n : room;
        for (size_t i = 0; i < k; i++)
            s.bytes[(size_t)s.used + i] = data[i];
        s.used += (int)k;
        data += k;
        n -= k;
    }
}

// libpng's own messages would go to stderr through stdio: a failure is
// told by the caller.
void quiet(png_structp, png_const_charp) {}

[[noreturn]] void give_up(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

} // namespace

bool picture_write_png(const picture &p, os_file f) {
    static sink s;
    s.f = f;
    s.used = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, give_up, quiet);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng gives up by a long jump, not an exception. Nothing in this
    // frame needs undoing but what png_destroy_write_struct undoes, so a
    // jump back here loses nothing.
    if (!info || setjmp(png_jmpbuf(png))) { // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &s, write_sink, flush_sink);
    png_set_IHDR(png, info, (png_uint_32)p.width, (png_uint_32)p.height, 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A thumbnail is read once and cached by whoever asked for it: zlib's
    // fastest level, with no filter, took a third of the default's time,
    // which tries every filter on each row. A small window and hash table
    // are that much less memory to fault in for a run that lasts a few
    // milliseconds; the PNG is a tenth larger.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_mem_level(png, 2);
    png_set_compression_window_bits(png, 12);
    png_write_info(png, info);
    for (int y = 0; y < p.height; y++)
        png_write_row(png, p.rgba + (size_t)y * (size_t)p.width * 4);
    png_write_end(png, nullptr);
    flush_sink(png);
    png_destroy_write_struct(&png, &info);
    return true;
}
