// SPDX-License-Identifier: MIT
// The catalogue as one HTML page: its head and foot, a design's figure, and
// names shown as text whatever bytes they are.
#pragma once

#include <stddef.h>

// Text that grows as it is appended to. All zero is empty; bytes, once set,
// belongs to the holder, who frees it with free(). An allocation that fails
// keeps what was there, sets failed, and drops every later append: the text
// is then incomplete and must not be used.
struct page_text {
    char *bytes;
    size_t used, room;
    bool failed;
};

void page_append(page_text &t, const char *bytes, size_t n);
void page_append(page_text &t, const char *text);
void page_append_int(page_text &t, long long n);

// Appends the n bytes of name as HTML text, in UTF-8, with & < > " '
// escaped. The rule, for the man page:
// - a byte sequence that is well-formed UTF-8 (shortest form, no
//   surrogate, at most U+10FFFF) is that character;
// - any other byte is the Windows-1252 character of that byte, which from
//   0xA0 on is ISO-8859-1's; the five bytes that Windows-1252 leaves
//   unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) show as U+FFFD;
// - a control character shows as a stand-in: U+0000 to U+001F as U+2400 to
//   U+241F and U+007F as U+2421 (the control pictures), U+0080 to U+009F
//   as U+FFFD;
// - a format character (Unicode's general category Cf: bidi controls such
//   as U+202E, zero-width ones such as U+200B, the soft hyphen U+00AD)
//   shows as its code point, "U+202E", in a red box; it does nothing to the
//   text around it.
void page_append_name(page_text &t, const char *name, size_t n);

// The same for a name of n UTF-16 code units, as Windows holds names: a
// surrogate that is not half of a pair shows as U+FFFD.
void page_append_wide_name(page_text &t, const wchar_t *name, size_t n);

// The two above as plain UTF-8 text, not HTML: the same characters, with
// & < > " ' as they are and a format character as "<U+202E>".
void page_append_shown_name(page_text &t, const char *name, size_t n);
void page_append_shown_wide_name(page_text &t, const wchar_t *name, size_t n);

// The page up to its first figure: a page of its own, loading nothing,
// titled with title (n bytes, shown as page_append_name shows a name), or
// where wide_title is not null with that, shown as page_append_wide_name
// shows a name.
void page_append_head(page_text &t, const char *title, size_t n,
                      const wchar_t *wide_title = nullptr);
// What the captions mean, once, under the title (page_append_head's).
extern const char page_legend[];
// The rest of the page, after its last figure: the number of designs on
// it, where not negative.
void page_append_foot(page_text &t, long long designs = -1);

// One design's figure: its thumbnail and, under it, its name, its size and
// count as the header gives them, or, where they disagree, what the
// stitches say and after it the header's; its colour blocks; and whether
// it fits none of the hoops.
struct figure_text {
    const char *name; // bytes, shown as page_append_name shows them
    size_t name_size;
    const char *size;                 // "85 x 92mm"
    const char *count;                // "12345"
    const char *true_size = nullptr;  // the stitches' size, where the header's is wrong
    const char *true_count = nullptr; // the stitches' count, where the header's is wrong
    const char *svg;                  // the thumbnail, as thumbnail_finish makes it
    size_t svg_size;
    // Where not null, the name shown instead, as the folder holds it in
    // UTF-16 (Windows).
    const wchar_t *wide_name = nullptr;
    size_t wide_name_size = 0;
    long long colour_blocks = -1;    // not shown where negative
    const char *header_co = nullptr; // the header's CO, where it is not the colours
    bool fits_no_hoop = false;
};
void page_append_figure(page_text &t, const figure_text &f);
// The figure in two parts, for a writer that sends the thumbnail on as it
// is: what comes before it, and what comes after it.
extern const char page_figure_open[];
void page_append_caption(page_text &t, const figure_text &f);
