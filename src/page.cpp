// SPDX-License-Identifier: MIT
#include "page.h"

#include "report_line.h"

#include <stdlib.h>
#include <string.h>

// Failure is sticky: once room cannot be had, every later append does nothing, so a caller can
// build a whole page and look at failed once at the end. What was appended before the failure
// stays in place.
void page_append(page_text &t, const char *bytes, size_t n) {
    if (t.failed)
        return;
    // Subtracting from room, which is never less than used, cannot wrap around as used + n could.
    if (n > t.room - t.used) {
        size_t room = t.room ? t.room : 4096;
        // Doubles until the free part holds n: with 4000 of 4096 used and 5000 to add, 8192 leaves
        // 4192, too few, so room becomes 16384. The test before each doubling keeps room from
        // overflowing.
        while (room - t.used < n) {
            if (room > (size_t)-1 / 2) {
                t.failed = true;
                return;
            }
            room *= 2;
        }
        // Kept apart from t.bytes until it is known to be good, as a failed realloc leaves the old
        // block allocated and still to be freed by its owner.
        char *bigger = (char *)realloc(t.bytes, room);
        if (!bigger) {
            t.failed = true;
            return;
        }
        t.bytes = bigger;
        t.room = room;
    }
    memcpy(t.bytes + t.used, bytes, n);
    t.used += n;
}

void page_append(page_text &t, const char *text) {
    page_append(t, text, strlen(text));
}

void page_append_int(page_text &t, long long n) {
    // The longest long long takes 20 characters with its sign.
    char digits[24];
    page_append(t, digits, (size_t)(append_int(digits, n) - digits));
}

// What Windows-1252 codes from 0x80 to 0x9F; 0 where it codes nothing.
static const unsigned short cp1252[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// The length of the well-formed UTF-8 sequence at s (n bytes left), or 0.
static int utf8_length(const unsigned char *s, size_t n) {
    unsigned char b = s[0];
    int length;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (b < 0x80)
        return 1;
    // 0xc0 and 0xc1 are left out, as they could only begin overlong forms of ASCII; 0x80 to 0xbf
    // cannot begin a sequence at all.
    if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        if (b == 0xe0)
            low = 0xa0; // shorter forms
        if (b == 0xed)
            high = 0x9f; // surrogates
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        if (b == 0xf0)
            low = 0x90;
        if (b == 0xf4)
            high = 0x8f; // beyond U+10FFFF
    } else {
        return 0;
    }
    // The length is compared first, so that s[1] is not read past the end when a name stops in the
    // middle of a sequence.
    if ((size_t)length > n || s[1] < low || s[1] > high)
        return 0;
    for (int k = 2; k < length; k++)
        if (s[k] < 0x80 || s[k] > 0xbf)
            return 0;
    return length;
}

static void append_code_point(page_text &t, unsigned long c) {
    char u[4];
    int n;
    if (c < 0x80) {
        u[0] = (char)c;
        n = 1;
    } else if (c < 0x800) {
        u[0] = (char)(0xc0 | c >> 6);
        u[1] = (char)(0x80 | (c & 0x3f));
        n = 2;
    } else if (c < 0x10000) {
        u[0] = (char)(0xe0 | c >> 12);
        u[1] = (char)(0x80 | (c >> 6 & 0x3f));
        u[2] = (char)(0x80 | (c & 0x3f));
        n = 3;
    } else {
        u[0] = (char)(0xf0 | c >> 18);
        u[1] = (char)(0x80 | (c >> 12 & 0x3f));
        u[2] = (char)(0x80 | (c >> 6 & 0x3f));
        u[3] = (char)(0x80 | (c & 0x3f));
        n = 4;
    }
    page_append(t, u, (size_t)n);
}

// Unicode 15's format characters (general category Cf): bidi controls,
// zero-width ones, the soft hyphen, the byte-order mark, tags. Each is
// unseen, or changes how the text around it is shown.
static const unsigned long format_characters[][2] = {
    {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},     {0x6dd, 0x6dd},
    {0x70f, 0x70f},     {0x890, 0x891},     {0x8e2, 0x8e2},     {0x180e, 0x180e},
    {0x200b, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
    {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f}};

static bool is_format(unsigned long c) {
    if (c < 0xad)
        return false;
    for (const auto &range : format_characters)
        if (c >= range[0] && c <= range[1])
            return true;
    return false;
}

// One character of a name, as the rule in page.h shows it. A format
// character is written as its code point in a box of its own (a <kbd>),
// which no name's own text can make: markup in a name is escaped. Without
// markup (plain text) nothing is escaped, and the box is "<U+202E>".
static void append_character(page_text &t, unsigned long c, bool markup) {
    switch (markup ? c : 0) {
    case '&':
        page_append(t, "&amp;");
        return;
    case '<':
        page_append(t, "&lt;");
        return;
    case '>':
        page_append(t, "&gt;");
        return;
    case '"':
        page_append(t, "&#34;");
        return;
    case '\'':
        page_append(t, "&#39;");
        return;
    }
    if (c < 0x20) {
        append_code_point(t, 0x2400 + c);
    } else if (c == 0x7f) {
        append_code_point(t, 0x2421);
    } else if (c >= 0x80 && c < 0xa0) {
        append_code_point(t, 0xfffd);
    } else if (is_format(c)) {
        static const char hex[] = "0123456789ABCDEF";
        char digits[8];
        int n = 0;
        for (int shift = c > 0xffff ? 16 : 12; shift >= 0; shift -= 4)
            digits[n++] = hex[c >> shift & 15];
        page_append(t, markup ? "<kbd>U+" : "<U+");
        page_append(t, digits, (size_t)n);
        page_append(t, markup ? "</kbd>" : ">");
    } else {
        append_code_point(t, c);
    }
}

static void append_name(page_text &t, const char *name, size_t n, bool markup) {
    const unsigned char *s = (const unsigned char *)name;
    size_t k = 0;
    while (k < n) {
        unsigned char b = s[k];
        int length = utf8_length(s + k, n - k);
        unsigned long c;
        if (length == 1) {
            c = b;
        } else if (length == 2) {
            c = (unsigned long)(b & 0x1f) << 6 | (s[k + 1] & 0x3f);
        } else if (length == 3) {
            c = (unsigned long)(b & 0x0f) << 12 | (unsigned long)(s[k + 1] & 0x3f) << 6 |
                (s[k + 2] & 0x3f);
        } else if (length == 4) {
            c = (unsigned long)(b & 0x07) << 18 | (unsigned long)(s[k + 1] & 0x3f) << 12 |
                (unsigned long)(s[k + 2] & 0x3f) << 6 | (s[k + 3] & 0x3f);
        } else {
            length = 1;
            c = b >= 0xa0 ? b : cp1252[b - 0x80] ? cp1252[b - 0x80] : 0xfffd;
        }
        append_character(t, c, markup);
        k += (size_t)length;
    }
}

// A code unit as a number: wchar_t is signed on some platforms.
static unsigned long unit(wchar_t w) {
    return (unsigned long)(unsigned)w;
}

static void append_wide_name(page_text &t, const wchar_t *name, size_t n, bool markup) {
    for (size_t k = 0; k < n; k++) {
        unsigned long c = unit(name[k]);
        unsigned long next = k + 1 < n ? unit(name[k + 1]) : 0;
        if (c >= 0xd800 && c <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
            k++;
        } else if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) {
            c = 0xfffd;
        }
        append_character(t, c, markup);
    }
}

void page_append_name(page_text &t, const char *name, size_t n) {
    append_name(t, name, n, true);
}

void page_append_wide_name(page_text &t, const wchar_t *name, size_t n) {
    append_wide_name(t, name, n, true);
}

void page_append_shown_name(page_text &t, const char *name, size_t n) {
    append_name(t, name, n, false);
}

void page_append_shown_wide_name(page_text &t, const wchar_t *name, size_t n) {
    append_wide_name(t, name, n, false);
}

// Firefox 52 and Chrome 49, the last on Windows XP, lay this out as today's
// browsers do: inline blocks rather than a grid, page-break-inside beside
// break-inside. A figure is one box of fixed width, so the sheet prints as
// rows of whole figures.
static const char head_start[] =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
    "'unsafe-inline'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>";
static const char head_style[] =
    "</title>\n"
    "<style>\n"
    "body{margin:12px;color:#222;background:#fff;font:12px/1.35 Arial,Helvetica,sans-serif}\n"
    "h1{margin:0 0 10px;font-size:16px;font-weight:bold;word-wrap:break-word}\n"
    "figure{display:inline-block;vertical-align:top;width:168px;margin:0 8px 10px 0;"
    "padding:4px;border:1px solid #ccc;text-align:center;"
    "page-break-inside:avoid;break-inside:avoid}\n"
    "svg{display:block;width:160px;height:160px;margin:0 auto;overflow:hidden}\n"
    "figcaption{margin-top:4px;word-wrap:break-word;overflow-wrap:break-word}\n"
    ".n{font-weight:bold}\n"
    ".t{color:#c00000;font-weight:bold}\n"
    ".h{color:#666}\n"
    ".x{font-weight:bold;background:#ffe08a}\n"
    ".l{margin:0 0 10px}\n"
    "kbd{margin:0 1px;padding:0 1px;border:1px solid #c00000;font:10px monospace;"
    "font-weight:normal}\n"
    "@media print{body{margin:0}figure{border-color:#999}}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>";

static void append_title(page_text &t, const char *title, size_t n, const wchar_t *wide) {
    if (wide) {
        size_t w = 0;
        while (wide[w] != 0)
            w++;
        page_append_wide_name(t, wide, w);
    } else {
        page_append_name(t, title, n);
    }
}

void page_append_head(page_text &t, const char *title, size_t n, const wchar_t *wide_title) {
    page_append(t, head_start, sizeof head_start - 1);
    append_title(t, title, n, wide_title);
    page_append(t, head_style, sizeof head_style - 1);
    append_title(t, title, n, wide_title);
    page_append(t, "</h1>\n");
    page_append(t, page_legend);
}

// What a customer reads the captions by, once.
const char page_legend[] =
    "<p class=\"l\">Under each design: its size, its stitch count and the colour blocks "
    "(threads) it takes. <span class=\"t\">In red</span>: those that its stitches give, "
    "where the file's own header says otherwise; the header's follow, "
    "<span class=\"h\">as header:</span> (CO: the header's colours).</p>\n";

void page_append_foot(page_text &t, long long designs) {
    if (designs >= 0) {
        page_append(t, "<p class=\"l\">");
        page_append_int(t, designs);
        page_append(t, designs == 1 ? " design</p>\n" : " designs</p>\n");
    }
    page_append(t, "</body>\n</html>\n");
}

static void append_text(page_text &t, const char *text) {
    page_append_name(t, text, strlen(text));
}

// The name is a block of its own, so that right-to-left text in it ends
// with it and cannot turn the numbers under it around.
const char page_figure_open[] = "<figure>";

// The picture goes in as it is, without escaping, so f.svg must already be markup. The caption
// closes the figure that page_figure_open opens.
void page_append_figure(page_text &t, const figure_text &f) {
    page_append(t, page_figure_open);
    page_append(t, f.svg, f.svg_size);
    page_append_caption(t, f);
}

void page_append_caption(page_text &t, const figure_text &f) {
    page_append(t, "<figcaption><div class=\"n\">");
    if (f.wide_name)
        page_append_wide_name(t, f.wide_name, f.wide_name_size);
    else
        page_append_name(t, f.name, f.name_size);
    page_append(t, "</div>");
    // Where the header is wrong, the truth leads, its colour blocks with
    // it, and the header's values follow as the header's.
    bool wrong = f.true_size || f.true_count || f.header_co;
    page_append(t, wrong ? "<div class=\"t\">" : "<div>");
    append_text(t, wrong && f.true_size ? f.true_size : f.size);
    page_append(t, " &#183; ");
    append_text(t, wrong && f.true_count ? f.true_count : f.count);
    if (f.colour_blocks >= 0) {
        page_append(t, wrong ? "<br>" : "</div><div>");
        if (f.colour_blocks == 0) {
            page_append(t, "no stitches");
        } else {
            page_append_int(t, f.colour_blocks);
            page_append(t, f.colour_blocks == 1 ? " colour block" : " colour blocks");
        }
    }
    page_append(t, "</div>");
    if (wrong) {
        page_append(t, "<div class=\"h\">header: ");
        append_text(t, f.size);
        page_append(t, " &#183; ");
        append_text(t, f.count);
        if (f.header_co) {
            page_append(t, " &#183; CO ");
            append_text(t, f.header_co);
        }
        page_append(t, "</div>");
    }
    if (f.fits_no_hoop)
        page_append(t, "<div class=\"x\">fits no hoop</div>");
    page_append(t, "</figcaption></figure>\n");
}
