// SPDX-License-Identifier: MIT
#include "page.h"

#include "report_line.h"

#include <stdlib.h>
#include <string.h>

void page_append(page_text &t, const char *bytes, size_t n) {
    if (t.failed)
        return;
    if (n > t.room - t.used) {
        size_t room = t.room ? t.room : 4096;
        while (room - t.used < n) {
            if (room > (size_t)-1 / 2) {
                t.failed = true;
                return;
            }
            room *= 2;
        }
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
    if ((size_t)length > n || s[1] < low || s[1] > high)
        return 0;
    for (int k = 2; k < length; k++)
        if (s[k] < 0x80 || s[k] > 0xbf)
            return 0;
    return length;
}

static void append_code_point(page_text &t, unsigned long c) {
    char u[3];
    int n;
    if (c < 0x80) {
        u[0] = (char)c;
        n = 1;
    } else if (c < 0x800) {
        u[0] = (char)(0xc0 | c >> 6);
        u[1] = (char)(0x80 | (c & 0x3f));
        n = 2;
    } else {
        u[0] = (char)(0xe0 | c >> 12);
        u[1] = (char)(0x80 | (c >> 6 & 0x3f));
        u[2] = (char)(0x80 | (c & 0x3f));
        n = 3;
    }
    page_append(t, u, (size_t)n);
}

// The name's characters as the page shows them; with markup, as HTML text.
static void append_name(page_text &t, const char *name, size_t n, bool markup) {
    const unsigned char *s = (const unsigned char *)name;
    size_t k = 0;
    while (k < n) {
        unsigned char b = s[k];
        int length = utf8_length(s + k, n - k);
        if (length == 1) {
            // Without markup no character is escaped: each goes to default.
            switch (markup ? b : 0) {
            case '&':
                page_append(t, "&amp;");
                break;
            case '<':
                page_append(t, "&lt;");
                break;
            case '>':
                page_append(t, "&gt;");
                break;
            case '"':
                page_append(t, "&#34;");
                break;
            case '\'':
                page_append(t, "&#39;");
                break;
            default:
                if (b < 0x20)
                    append_code_point(t, 0x2400 + b);
                else if (b == 0x7f)
                    append_code_point(t, 0x2421);
                else
                    page_append(t, name + k, 1);
            }
        } else if (length == 2 && b == 0xc2 && s[k + 1] < 0xa0) {
            append_code_point(t, 0xfffd); // U+0080 to U+009F
        } else if (length > 1) {
            page_append(t, name + k, (size_t)length);
        } else {
            length = 1;
            if (b >= 0xa0)
                append_code_point(t, b);
            else
                append_code_point(t, cp1252[b - 0x80] ? cp1252[b - 0x80] : 0xfffd);
        }
        k += (size_t)length;
    }
}

void page_append_name(page_text &t, const char *name, size_t n) {
    append_name(t, name, n, true);
}

void page_append_shown_name(page_text &t, const char *name, size_t n) {
    append_name(t, name, n, false);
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
    "@media print{body{margin:0}figure{border-color:#999}}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>";

void page_append_head(page_text &t, const char *title, size_t n) {
    page_append(t, head_start, sizeof head_start - 1);
    page_append_name(t, title, n);
    page_append(t, head_style, sizeof head_style - 1);
    page_append_name(t, title, n);
    page_append(t, "</h1>\n");
}

void page_append_foot(page_text &t) {
    page_append(t, "</body>\n</html>\n");
}

static void append_text(page_text &t, const char *text) {
    page_append_name(t, text, strlen(text));
}

// The name is a block of its own, so that bidirectional controls in it end
// with it and cannot turn the numbers under it around.
const char page_figure_open[] = "<figure>";

void page_append_figure(page_text &t, const figure_text &f) {
    page_append(t, page_figure_open);
    page_append(t, f.svg, f.svg_size);
    page_append_caption(t, f);
}

void page_append_caption(page_text &t, const figure_text &f) {
    page_append(t, "<figcaption><div class=\"n\">");
    page_append_name(t, f.name, f.name_size);
    page_append(t, "</div><div>");
    append_text(t, f.size);
    page_append(t, " &#183; ");
    append_text(t, f.count);
    page_append(t, "</div>");
    if (f.true_size || f.true_count) {
        page_append(t, "<div class=\"t\">stitches: ");
        if (f.true_size)
            append_text(t, f.true_size);
        if (f.true_size && f.true_count)
            page_append(t, " &#183; ");
        if (f.true_count)
            append_text(t, f.true_count);
        page_append(t, "</div>");
    }
    page_append(t, "</figcaption></figure>\n");
}
