// SPDX-License-Identifier: MIT
#include "page.h"
#include "thumbnail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests the text that the page functions build and the svg that the thumbnail functions draw, by
// comparing finished strings. Page tests start from a zeroed page_text, append to it and read it
// out once through a helper that also frees it. Thumbnail tests make a design of records, derive
// its summary, run both through start, take, finish and free, and then parse the svg back into
// points or into grid cells. Two parsers serve the two kinds of drawing, lines and squares, and
// the second is built on the first. Most tests walk a table of named rows, so a failure tells
// which case broke.
std::string text_of(page_text &t) {
    // A failed append shows here, so the callers compare only the text and need no check of their
    // own.
    EXPECT_FALSE(t.failed);
    // The length comes from used, not from a terminator, so zero bytes in the text would survive.
    // With no buffer yet, the empty literal stands in, as a string must not be built from a null
    // pointer.
    std::string s(t.bytes ? t.bytes : "", t.used);
    // The page functions leave the buffer to the caller, and it is released with free, not delete.
    free(t.bytes);
    // Zeroed again, so that the freed pointer is not left behind and the same page_text can take
    // new text.
    t = page_text{};
    return s;
}

// A character in UTF-8. Bidi controls are made so, not written into
// literals, where they would turn the source's own text around.
std::string utf8(unsigned c) {
    // The ranges split where UTF-8 needs one byte more. 0x061c takes two: 0xc0 | 0x18 is d8 and
    // 0x80 | 0x1c is 9c. Shifts bind tighter than the | around them, so the lead bytes need no
    // inner parentheses.
    if (c < 0x80)
        return std::string(1, (char)c);
    if (c < 0x800)
        return {(char)(0xc0 | c >> 6), (char)(0x80 | (c & 0x3f))};
    if (c < 0x10000)
        return {(char)(0xe0 | c >> 12), (char)(0x80 | (c >> 6 & 0x3f)), (char)(0x80 | (c & 0x3f))};
    return {(char)(0xf0 | c >> 18), (char)(0x80 | (c >> 12 & 0x3f)), (char)(0x80 | (c >> 6 & 0x3f)),
            (char)(0x80 | (c & 0x3f))};
}

// 0x202e takes the three byte branch: e0 | 2, 80 | 0 and 80 | 2e, which is e2 80 ae.
const std::string kRightToLeftOverride = utf8(0x202e);

// A count of zero or less gives the empty string.
std::string repeat(const std::string &text, int times) {
    std::string r;
    while (times-- > 0)
        r += text;
    return r;
}

// The length goes along with the pointer, so a name with a zero byte inside is passed whole.
std::string name_html(const std::string &name) {
    page_text t{};
    page_append_name(t, name.data(), name.size());
    return text_of(t);
}

// The bytes are a std::string and not a char pointer because a row may hold a zero byte; such a
// row gives its length, as the control bytes do with 6.
struct NameRow {
    const char *name;
    std::string bytes;
    std::string html;
};

// The rows pin down one rule: well-formed UTF-8 is kept, and a byte that belongs to no well-formed
// sequence is read alone as windows-1252. So e0 80 af, an overlong form, becomes U+00E0, U+20AC
// and U+00AF, three characters, and no byte is dropped.
TEST(PageName, ShowsAnyBytesAsText) {
    // Some literals are split before a letter such as b, because a hex escape takes in each hex
    // digit that follows it: \x81 and b in one literal would be read as a single number.
    const std::vector<NameRow> rows = {
        {.name = "markup_characters_are_escaped", .bytes = "a<b>&c", .html = "a&lt;b&gt;&amp;c"},
        {.name = "quotes_are_escaped", .bytes = "\"x'", .html = "&#34;x&#39;"},
        {.name = "cdata_end_is_text", .bytes = "]]>", .html = "]]&gt;"},
        {.name = "comment_start_is_text", .bytes = "<!--x-->", .html = "&lt;!--x--&gt;"},
        {.name = "entity_is_not_decoded", .bytes = "&amp;", .html = "&amp;amp;"},
        {.name = "utf8_stays",
         .bytes = "Ros\xc3\xa9 \xe8\x96\x94 \xf0\x9f\x98\x80",
         .html = "Ros\xc3\xa9 \xe8\x96\x94 \xf0\x9f\x98\x80"},
        {.name = "latin1_byte_is_its_character", .bytes = "Ros\xe9", .html = "Ros\xc3\xa9"},
        {.name = "byte_in_c1_range_is_windows_1252",
         .bytes = "\x80\x93x\x94",
         .html = "\xe2\x82\xac\xe2\x80\x9cx\xe2\x80\x9d"},
        {.name = "unassigned_1252_byte_is_replacement", .bytes = "\x81", .html = "\xef\xbf\xbd"},
        {.name = "lone_continuation_byte_is_latin1", .bytes = "\xbf", .html = "\xc2\xbf"},
        {.name = "overlong_two_bytes_are_two_characters",
         .bytes = "\xc0\xaf",
         .html = "\xc3\x80\xc2\xaf"},
        {.name = "overlong_three_bytes_are_three_characters",
         .bytes = "\xe0\x80\xaf",
         .html = "\xc3\xa0\xe2\x82\xac\xc2\xaf"},
        {.name = "surrogate_is_not_utf8",
         .bytes = "\xed\xa0\x80",
         .html = "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {.name = "beyond_u10ffff_is_not_utf8",
         .bytes = "\xf4\x90\x80\x80",
         .html = "\xc3\xb4\xef\xbf\xbd\xe2\x82\xac\xe2\x82\xac"},
        {.name = "sequence_cut_at_the_end", .bytes = "a\xe2\x82", .html = "a\xc3\xa2\xe2\x80\x9a"},
        {.name = "sequence_cut_by_ascii", .bytes = "\xe2\x82<", .html = "\xc3\xa2\xe2\x80\x9a&lt;"},
        {.name = "control_bytes_show_as_pictures",
         .bytes = std::string("a\x01\tb\x7f\0", 6),
         .html = "a\xe2\x90\x81\xe2\x90\x89"
                 "b\xe2\x90\xa1\xe2\x90\x80"},
        {.name = "utf8_c1_control_is_replacement", .bytes = "\xc2\x85", .html = "\xef\xbf\xbd"},
        {.name = "last_utf8_c1_control_is_replacement",
         .bytes = "\xc2\x9f",
         .html = "\xef\xbf\xbd"},
        {.name = "first_character_after_c1_stays", .bytes = "\xc2\xa0", .html = "\xc2\xa0"},
        {.name = "overlong_four_bytes_are_four_characters",
         .bytes = "\xf0\x80\x80\x80",
         .html = "\xc3\xb0\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        {.name = "shortest_four_bytes_stay",
         .bytes = "\xf0\x90\x80\x80",
         .html = "\xf0\x90\x80\x80"},
        // Format characters show as their code points in a box that no
        // name's text can make.
        {.name = "right_to_left_override_is_shown_not_obeyed",
         .bytes = "rose" + kRightToLeftOverride + "gnp",
         .html = "rose<kbd>U+202E</kbd>gnp"},
        {.name = "every_bidi_embedding_and_isolate_is_shown",
         .bytes = utf8(0x202a) + utf8(0x2066) + utf8(0x2069) + utf8(0x061c) + utf8(0x200f),
         .html = "<kbd>U+202A</kbd><kbd>U+2066</kbd><kbd>U+2069</kbd><kbd>U+061C</kbd>"
                 "<kbd>U+200F</kbd>"},
        {.name = "zero_width_characters_are_shown",
         .bytes = "a\xe2\x80\x8b"
                  "b\xe2\x80\x8d"
                  "c\xef\xbb\xbf",
         .html = "a<kbd>U+200B</kbd>b<kbd>U+200D</kbd>c<kbd>U+FEFF</kbd>"},
        {.name = "soft_hyphen_is_shown_as_utf8_and_as_latin1",
         .bytes = "\xc2\xad\xad",
         .html = "<kbd>U+00AD</kbd><kbd>U+00AD</kbd>"},
        {.name = "tag_characters_are_shown",
         .bytes = "\xf3\xa0\x80\x81\xf3\xa0\x81\xbf",
         .html = "<kbd>U+E0001</kbd><kbd>U+E007F</kbd>"},
        {.name = "characters_beside_the_format_ranges_stay",
         .bytes = "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xf3\xa0\x82\x80",
         .html = "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5\xf3\xa0\x82\x80"},
        {.name = "highest_code_point_stays",
         .bytes = "\xf4\x8f\xbf\xbf",
         .html = "\xf4\x8f\xbf\xbf"},
        {.name = "empty_name", .bytes = "", .html = ""},
    };
    for (const NameRow &row : rows) {
        // The trace adds the row's name to a failure, and EXPECT lets the remaining rows run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(name_html(row.bytes), row.html);
    }
}

// Units are plain numbers, so that a row can hold half of a surrogate pair, which no valid text
// literal could.
struct WideNameRow {
    const char *name;
    std::vector<wchar_t> units; // UTF-16 code units
    std::string html;
};

// A name as Windows holds it, whatever the ANSI code page would make of it.
TEST(PageName, ShowsUtf16NamesAsTheyAre) {
    // A pair joins as 0x10000 + (high - 0xd800) * 0x400 + (low - 0xdc00): db40 dc01 gives U+E0001,
    // a tag character, which is then boxed. 0x9f is a code point here, a C1 control, and so
    // becomes the replacement character, where a lone byte of that range would be looked up in
    // windows-1252.
    const std::vector<WideNameRow> rows = {
        {.name = "latin_letters_and_signs",
         .units = {L'M', L'a', 0xdf, 0xb0},
         .html = "Ma\xc3\x9f\xc2\xb0"},
        {.name = "letters_of_no_western_code_page",
         .units = {0x0159, L'e', L'k', L'a', 0x65e5, 0x672c, 0x8a9e},
         .html = "\xc5\x99"
                 "eka\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {.name = "surrogate_pair_is_one_character",
         .units = {0xd83d, 0xde00},
         .html = "\xf0\x9f\x98\x80"},
        {.name = "lone_surrogates_are_replacement",
         .units = {0xde00, L'a', 0xd83d},
         .html = "\xef\xbf\xbd"
                 "a\xef\xbf\xbd"},
        {.name = "markup_controls_and_format_characters_as_in_bytes",
         .units = {L'<', 0x01, 0x9f, 0x202e, 0xdb40, 0xdc01},
         .html = "&lt;\xe2\x90\x81\xef\xbf\xbd<kbd>U+202E</kbd><kbd>U+E0001</kbd>"},
    };
    for (const WideNameRow &row : rows) {
        SCOPED_TRACE(row.name);
        page_text t{};
        // The size counts code units, not characters or bytes: the pair d83d de00 is passed as 2.
        page_append_wide_name(t, row.units.data(), row.units.size());
        EXPECT_EQ(text_of(t), row.html);
    }
}

// Every byte value, alone and after a lead byte, comes out as well-formed
// UTF-8 with no markup character left bare.
TEST(PageName, AnyBytesGiveUtf8WithoutMarkup) {
    // Each b is followed by a c and comes again after it, so it stands once before a continuation
    // or lead byte and once behind one. 256 values by 6 partners by 3 bytes make 4608 bytes in a
    // single name, where sequences also meet across the triples.
    std::string all;
    for (int b = 0; b < 256; b++)
        for (int c : {0x41, 0x80, 0xbf, 0xc2, 0xe0, 0xf0})
            all += std::string{(char)b, (char)c, (char)b};
    std::string html = name_html(all);
    // Format characters among them (the soft hyphen 0xAD, U+0600) are
    // boxed code points.
    size_t boxes = 0;
    // The boxes are the one markup allowed in a name. Each is checked and cut out, so that any
    // angle bracket left afterwards is an error. Every turn removes one box, which is what ends
    // the loop.
    for (size_t at; (at = html.find("<kbd>U+")) != std::string::npos; boxes++) {
        size_t end = html.find("</kbd>", at);
        // An ASSERT, since the erase below would compute its length from npos.
        ASSERT_NE(end, std::string::npos);
        // 7 is the length of the opening text up to the plus sign, so just the digits of the code
        // point are looked at.
        ASSERT_EQ(html.substr(at + 7, end - at - 7).find_first_not_of("0123456789ABCDEF"),
                  std::string::npos);
        // 6 is the length of the closing tag, which goes as well.
        html.erase(at, end + 6 - at);
    }
    // The input holds the soft hyphen byte, so no box at all would mean that the loop above had
    // checked nothing.
    EXPECT_GT(boxes, 0u);
    // The ampersand is left out of the set because the escapes themselves start with it.
    EXPECT_EQ(html.find_first_of("<>\"'"), std::string::npos);
    for (size_t k = 0; k < html.size();) {
        unsigned char b = (unsigned char)html[k];
        // The lead byte tells the length of its sequence. A byte from 80 to c1 would count as 2
        // here, but the next line stops the test on it before n is used.
        size_t n = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        // c0 and c1 could start only overlong forms, and bytes above f4 only code points past
        // U+10FFFF, so neither can occur in well-formed UTF-8.
        ASSERT_TRUE(b < 0x80 || (b >= 0xc2 && b <= 0xf4)) << k;
        // Must come before the loop, which reads up to n - 1 bytes past k.
        ASSERT_LE(k + n, html.size());
        for (size_t j = 1; j < n; j++)
            ASSERT_EQ((unsigned char)html[k + j] & 0xc0, 0x80) << k;
        if (b < 0x80) {
            // Control bytes have to come out as pictures, so no raw one, not even a tab or a
            // newline, may be left.
            ASSERT_GE(b, 0x20);
        }
        k += n;
    }
}

// Adds up to 73889 bytes: 50000 from the fixed text and 23889 from the numbers. The mix of small
// appends lets the buffer run full at uneven places, and the final comparison finds a lost or
// doubled byte at any of them.
TEST(PageText, GrowsPastItsFirstRoom) {
    page_text t{};
    std::string want;
    for (int k = 0; k < 5000; k++) {
        page_append(t, "0123456789");
        // Negative numbers test the sign too; the first, -0, is plain 0 in both texts.
        page_append_int(t, -k);
        want += "0123456789" + std::to_string(-k);
    }
    EXPECT_EQ(text_of(t), want);
}

// A row names pieces of the figure and not its whole text, so markup between the pieces can change
// without touching the table.
struct FigureRow {
    const char *name;
    figure_text figure;
    std::vector<std::string> shown; // in this order
    std::vector<std::string> absent;
};

TEST(PageFigure, CaptionUnderTheThumbnail) {
    const char *svg = "<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\"></svg>";
    // A figure with any true value or a header_co gets a marked line and then a header line; a
    // true value not given is taken from the header, as in true_size_marked, where both lines show
    // 12345. Leaving colour_blocks out is not the same as 0: left out, no block line appears,
    // while 0 gives "no stitches". The blocks follow a <br> inside the marked line, but take a div
    // of their own when there is none.
    const std::vector<FigureRow> rows = {
        {.name = "name_size_and_count_under_the_svg",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .svg = svg,
                    .svg_size = strlen(svg)},
         .shown = {"<figure><svg", "</svg><figcaption><div class=\"n\">rose</div>",
                   "<div>85 x 92mm &#183; 12345</div></figcaption></figure>"},
         .absent = {"class=\"t\""}},
        {.name = "true_size_marked",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .true_size = "86 x 93mm",
                    .svg = svg,
                    .svg_size = strlen(svg)},
         .shown = {"<div class=\"n\">rose</div><div class=\"t\">86 x 93mm &#183; 12345</div>"
                   "<div class=\"h\">header: 85 x 92mm &#183; 12345</div></figcaption>"},
         .absent = {}},
        {.name = "true_size_and_count_marked",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .true_size = "86 x 93mm",
                    .true_count = "12346",
                    .svg = svg,
                    .svg_size = strlen(svg)},
         .shown = {"</div><div class=\"t\">86 x 93mm &#183; 12346</div>",
                   "<div class=\"h\">header: 85 x 92mm &#183; 12345</div>"},
         .absent = {}},
        {.name = "colour_blocks_under_the_size",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .svg = svg,
                    .svg_size = strlen(svg),
                    .colour_blocks = 3},
         .shown = {"<div>85 x 92mm &#183; 12345</div><div>3 colour blocks</div></figcaption>"},
         .absent = {"class=\"t\"", "class=\"x\""}},
        {.name = "one_colour_block",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "1 x 1mm",
                    .count = "2",
                    .svg = svg,
                    .svg_size = strlen(svg),
                    .colour_blocks = 1},
         .shown = {"<div>1 colour block</div>"},
         .absent = {"blocks"}},
        {.name = "no_blocks_no_stitches",
         .figure = {.name = "e",
                    .name_size = 1,
                    .size = "0 x 0mm",
                    .count = "1",
                    .true_size = "0 x 0mm",
                    .true_count = "1",
                    .svg = svg,
                    .svg_size = strlen(svg),
                    .colour_blocks = 0},
         .shown = {"<div class=\"t\">0 x 0mm &#183; 1<br>no stitches</div>"},
         .absent = {}},
        {.name = "true_blocks_lead_and_the_headers_co_follows",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .svg = svg,
                    .svg_size = strlen(svg),
                    .colour_blocks = 2,
                    .header_co = "0"},
         .shown = {"<div class=\"t\">85 x 92mm &#183; 12345<br>2 colour blocks</div>"
                   "<div class=\"h\">header: 85 x 92mm &#183; 12345 &#183; CO 0</div>"},
         .absent = {}},
        {.name = "fits_no_hoop_marked",
         .figure = {.name = "rose",
                    .name_size = 4,
                    .size = "85 x 92mm",
                    .count = "12345",
                    .svg = svg,
                    .svg_size = strlen(svg),
                    .fits_no_hoop = true},
         .shown = {"12345</div><div class=\"x\">fits no hoop</div></figcaption>"},
         .absent = {}},
        {.name = "name_is_escaped_in_its_own_block",
         .figure = {.name = "<b>&\xe9",
                    .name_size = 5,
                    .size = "1 x 1mm",
                    .count = "1",
                    .svg = svg,
                    .svg_size = strlen(svg)},
         .shown = {"<div class=\"n\">&lt;b&gt;&amp;\xc3\xa9</div>"},
         .absent = {"<b>"}},
    };
    for (const FigureRow &row : rows) {
        SCOPED_TRACE(row.name);
        page_text t{};
        page_append_figure(t, row.figure);
        std::string html = text_of(t);
        size_t at = 0;
        for (const std::string &s : row.shown) {
            size_t found = html.find(s, at);
            EXPECT_NE(found, std::string::npos) << s << " in " << html;
            // The search goes on behind the piece just found, which is what enforces the order.
            // After a miss it stays where it was, so that the later pieces are still looked for
            // and one error does not bring on others.
            at = found == std::string::npos ? at : found + s.size();
        }
        for (const std::string &s : row.absent)
            EXPECT_EQ(html.find(s), std::string::npos) << s;
    }
}

// The title is given with its length and must be escaped in both places where it appears, the
// title element and the heading.
TEST(PageHead, LoadsNothingAndPrintsWholeFigures) {
    page_text t{};
    page_append_head(t, "a<b", 3);
    page_append_foot(t, 12);
    std::string html = text_of(t);
    for (const char *s :
         {"<!DOCTYPE html>", "<meta charset=\"utf-8\">",
          "content=\"default-src 'none'; style-src 'unsafe-inline'\"", "<title>a&lt;b</title>",
          "page-break-inside:avoid", "break-inside:avoid", "display:inline-block",
          "<h1>a&lt;b</h1>\n<p class=\"l\">Under each design", "<p class=\"l\">12 designs</p>\n",
          "</html>\n"})
        EXPECT_NE(html.find(s), std::string::npos) << s;
    // The first and the last find agree only if the text does not come twice.
    EXPECT_EQ(html.find("In red"), html.rfind("In red")) << "a legend once";
    // Each of the first five would let the page fetch or run something, which the content policy
    // checked above forbids as well.
    for (const char *s : {"<script", "src=", "href=", "url(", "@import", "grid"})
        EXPECT_EQ(html.find(s), std::string::npos) << s;
}

// Stitches as a reader would pass them, with the summary of a first read.
struct design {
    // Positions are absolute, not steps from the record before, and y grows upwards.
    std::vector<stitch> records;
    stitch_summary summary() const {
        // The extents start at zero and only widen, so the origin is inside them whether a stitch
        // is there or not. A design with one stitch at (50, 50) spans 0 to 50 both ways.
        stitch_summary s{};
        long long x = 0, y = 0;
        // Counts the block that is open before any colour change, so even a design without records
        // has 1.
        s.colour_blocks = 1;
        for (const stitch &r : records) {
            // Tested before the record is used: the end record itself still widens the extents,
            // and records after it count for nothing.
            if (s.ended)
                break;
            x = r.x;
            y = r.y;
            s.min_x = std::min(s.min_x, x);
            s.max_x = std::max(s.max_x, x);
            s.min_y = std::min(s.min_y, y);
            s.max_y = std::max(s.max_y, y);
            if (r.kind == stitch_end)
                s.ended = true;
            else
                s.before_end++;
            if (r.kind == stitch_colour_change)
                s.colour_blocks++;
        }
        return s;
    }
};

// The calls must keep this order: start takes the summary before the first record, and finish
// writes the svg before free gives up the thumbnail. The svg is read after that, so its text must
// belong to the page_text. The summary is a separate argument so that a test can pass one that
// does not match the records.
std::string draw(const design &d, const stitch_summary &summary) {
    thumbnail t{};
    thumbnail_start(t, summary);
    for (const stitch &s : d.records)
        thumbnail_take(&t, s);
    page_text svg{};
    thumbnail_finish(t, svg);
    thumbnail_free(t);
    return text_of(svg);
}

std::string draw(const design &d) {
    return draw(d, d.summary());
}

struct path {
    std::string stroke;
    std::vector<std::vector<std::pair<long, long>>> lines; // each subpath's points
};

// The paths of an svg, their points absolute.
std::vector<path> paths_of(const std::string &svg) {
    std::vector<path> paths;
    // Stepping by one from the last match is enough, as a tag cannot start inside its own opening
    // text.
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
        path p;
        // 8 is the length of the text searched for. With its equals sign and quote it does not
        // match longer attribute names such as stroke-width.
        size_t stroke = svg.find("stroke=\"", at) + 8;
        p.stroke = svg.substr(stroke, svg.find('"', stroke) - stroke);
        // The leading space keeps this from matching the end of another attribute's name, such as
        // id.
        size_t d = svg.find(" d=\"", at) + 4;
        std::string text = svg.substr(d, svg.find('"', d) - d);
        const char *s = text.c_str();
        char command = 0;
        // The position is carried from one subpath to the next, since a relative move counts from
        // the last point drawn, but it starts afresh for each path.
        long long x = 0, y = 0;
        while (*s) {
            // A number with no letter before it repeats the last command. The loop's test matters
            // here too, because strchr would also find the terminating zero.
            if (std::strchr("MmlLh", *s))
                command = *s++;
            // strtol skips blanks and stops at the first character that is no digit, so a minus
            // sign parts two numbers without a space. "M2 157l155-155" reads as (2, 157) and then,
            // by 155 and -155, as (157, 2).
            long a = std::strtol(s, const_cast<char **>(&s), 10);
            // A horizontal line has one number, so it must be done before the second is read: "M2
            // 157h155" ends at (157, 157).
            if (command == 'h') {
                x += a;
                p.lines.back().emplace_back(x, y);
                continue;
            }
            long b = std::strtol(s, const_cast<char **>(&s), 10);
            bool relative = command == 'm' || command == 'l';
            x = relative ? x + a : a;
            y = relative ? y + b : b;
            if (command == 'M' || command == 'm') {
                p.lines.emplace_back();
                // In svg path data, further pairs after a move are lines, absolute or relative
                // like the move itself. Without this switch each of them would open a subpath of
                // its own.
                command = command == 'M' ? 'L' : 'l';
            }
            p.lines.back().emplace_back(x, y);
        }
        paths.push_back(p);
    }
    return paths;
}

stitch at(long x, long y) {
    return {stitch_normal, x, y};
}
stitch jump(long x, long y) {
    return {stitch_jump, x, y};
}
stitch colour(long x, long y) {
    return {stitch_colour_change, x, y};
}
stitch end(long x, long y) {
    return {stitch_end, x, y};
}

using line = std::vector<std::pair<long, long>>;

// The lines nest three deep: paths by colour block, in them subpaths split at jumps, and in those
// the points in pixels.
struct LinesRow {
    const char *name;
    design stitches;
    std::vector<std::vector<line>> lines; // each path's subpaths
};

TEST(Thumbnail, DrawsStitchesAsLines) {
    // The longer side of the extents spans 155 pixels, from 2 to 157, and the shorter is centred.
    // With 100 units, y = 0 lies at 157 and y = 100 at 2. With 1000 units, 6 units are less than a
    // pixel, so those moves merge into the point before. A lone stitch is given as two equal
    // points, since a move without a line draws nothing in svg.
    const std::vector<LinesRow> rows = {
        // y up in the design, down in the svg: (100, 100) is the top right.
        {.name = "square_right_way_up_in_the_margin",
         .stitches = {{at(100, 0), at(100, 100), at(0, 100), at(0, 0), end(0, 0)}},
         .lines = {{{{157, 157}, {157, 2}, {2, 2}, {2, 157}}}}},
        {.name = "jump_is_not_drawn",
         .stitches = {{at(0, 0), at(100, 0), jump(100, 50), jump(100, 100), at(50, 100), at(0, 100),
                       end(0, 100)}},
         .lines = {{{{2, 157}, {157, 157}}, {{79, 2}, {2, 2}}}}},
        {.name = "first_stitch_starts_the_line_not_the_start_point",
         .stitches = {{jump(100, 100), at(100, 0), at(0, 0), end(0, 0)}},
         .lines = {{{{157, 157}, {2, 157}}}}},
        {.name = "colour_change_starts_a_new_path",
         .stitches = {{at(0, 0), at(100, 0), colour(100, 0), at(100, 0), at(100, 100),
                       colour(100, 100), at(0, 100), at(0, 0), end(0, 0)}},
         .lines = {{{{2, 157}, {157, 157}}}, {{{157, 157}, {157, 2}}}, {{{2, 2}, {2, 157}}}}},
        {.name = "block_without_stitches_draws_nothing",
         .stitches = {{at(0, 0), at(100, 100), colour(0, 0), colour(0, 0), at(0, 0), at(100, 0)}},
         .lines = {{{{2, 157}, {157, 2}}}, {{{2, 157}, {157, 157}}}}},
        {.name = "moves_within_a_pixel_merge",
         .stitches = {{at(0, 0), at(3, 0), at(0, 3), at(6, 0), at(1000, 0), end(0, 0)}},
         .lines = {{{{2, 79}, {157, 79}}}}},
        {.name = "lone_stitch_is_a_dot",
         .stitches = {{at(0, 0), at(100, 0), jump(50, 50), at(50, 50), jump(0, 100), at(0, 100),
                       at(100, 100)}},
         .lines = {{{{2, 157}, {157, 157}}, {{79, 79}, {79, 79}}, {{2, 2}, {157, 2}}}}},
        {.name = "lone_first_stitch_is_a_dot",
         .stitches = {{at(50, 50), jump(0, 0), at(0, 0), at(100, 100)}},
         .lines = {{{{79, 79}, {79, 79}}, {{2, 157}, {157, 2}}}}},
        {.name = "tall_design_centred_across",
         .stitches = {{at(0, 0), at(50, 100), end(0, 0)}},
         .lines = {{{{41, 157}, {118, 2}}}}},
        {.name = "wide_design_centred_down",
         .stitches = {{at(-100, 0), at(100, 50), end(0, 0)}},
         .lines = {{{{2, 98}, {157, 60}}}}},
        {.name = "design_of_one_point_in_the_middle",
         .stitches = {{at(0, 0), at(0, 0), end(0, 0)}},
         .lines = {{{{79, 79}, {79, 79}}}}},
    };
    for (const LinesRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::string svg = draw(row.stitches);
        // rfind with position 0 can match only at the start, so this tests how the svg begins.
        EXPECT_EQ(svg.rfind("<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\">", 0), 0u);
        // The half pixel shift puts whole coordinates at pixel centres. Of the two kinds of
        // drawing it marks the one with lines, and a later test tells them apart by it.
        EXPECT_NE(svg.find("translate(.5 .5)"), std::string::npos) << svg;
        std::vector<path> paths = paths_of(svg);
        // An ASSERT, as the loop below indexes the row's lines by the number of paths drawn.
        ASSERT_EQ(paths.size(), row.lines.size()) << svg;
        for (size_t k = 0; k < paths.size(); k++)
            EXPECT_EQ(paths[k].lines, row.lines[k]) << svg;
    }
}

TEST(Thumbnail, BlocksTakeDistinctColoursInTurn) {
    design d;
    for (int k = 0; k < 15; k++) {
        d.records.push_back(at(0, k));
        d.records.push_back(at(100, k));
        // The change comes after the stitches, so the last one opens a 16th block that stays
        // empty.
        d.records.push_back(colour(100, k));
    }
    std::vector<path> paths = paths_of(draw(d));
    ASSERT_EQ(paths.size(), 15u); // none for the last block, which is empty
    // Every pair among the first 14 must differ, while the 15th block is back at the first colour:
    // the palette has 14 entries and is used in rotation.
    for (size_t k = 0; k < 14; k++)
        for (size_t j = 0; j < k; j++)
            EXPECT_NE(paths[k].stroke, paths[j].stroke) << k << " " << j;
    EXPECT_EQ(paths[14].stroke, paths[0].stroke);
}

TEST(Thumbnail, EmptyDesignIsAnEmptySvg) {
    const std::string empty = "<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\"></svg>";
    EXPECT_EQ(draw(design{}), empty);
    // Jumps and a colour change widen the extents but put down no stitch, so neither a path nor a
    // group around one may be written.
    EXPECT_EQ(draw(design{{jump(10, 10), colour(20, 0), jump(0, 0), end(0, 0)}}), empty);
}

// A fill too dense for lines, as a fill is stitched: rows to and fro.
design fill(long x0, long y0, long x1, long y1, long row, long stitch_length) {
    design d;
    for (long y = y0; y <= y1; y += row)
        for (long k = 0; k <= (x1 - x0) / stitch_length; k++) {
            // Odd rows run back from x1. The division rounds down, so a row stays within its ends
            // but may stop short of the far one: from 0 to 500 by 40 gives 13 stitches, 0 to 480
            // on even rows and 500 to 20 on odd ones.
            long x = ((y - y0) / row) % 2 ? x1 - k * stitch_length : x0 + k * stitch_length;
            d.records.push_back(at(x, y));
        }
    return d;
}

// The squares of a coverage drawing, in pixels: its grid and the cells
// that each path covers.
struct squares {
    // Pixels along one side of a cell; 0 means that the svg is no coverage drawing.
    int size = 0;
    // Cells are counted in grid units, so they must be multiplied by size before they are compared
    // with pixels.
    std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> cells;
};

squares squares_of(const std::string &svg) {
    squares q;
    size_t m = svg.find("matrix(");
    if (m == std::string::npos)
        return q;
    // The first number of the matrix is the horizontal scale, which is the side of a cell; 7 skips
    // the text searched for.
    q.size = (int)std::strtol(svg.c_str() + m + 7, nullptr, 10);
    for (const path &p : paths_of(svg)) {
        std::vector<std::pair<int, int>> cells;
        for (const line &l : p.lines)
            for (long x = l.front().first; x < l.back().first; x++)
                cells.emplace_back(x, l.front().second);
        q.cells.emplace_back(p.stroke, cells);
    }
    return q;
}

// A design that the reader saw otherwise the second time (the file changed
// in between) is drawn inside the square all the same, whether its points
// are kept or drawn as they come.
TEST(Thumbnail, StrayRecordsStayInTheSquare) {
    design small{{at(0, 0), at(10, 10)}};
    design big;
    // Multiplying by a constant and taking the remainder scatters the points over -10000 to 10000,
    // the same on each run. The products are made as long long, since 104729 times 29999 does not
    // fit in 32 bits.
    for (int k = 0; k < 30000; k++)
        big.records.push_back(
            at((long)(k * 7919LL % 20001 - 10000), (long)(k * 104729LL % 20001 - 10000)));
    // The count in the summary decides how the records are treated, so 2 and 100000 send the same
    // 30000 points down both ways.
    for (long before_end : {2L, 100000L}) {
        SCOPED_TRACE(before_end);
        stitch_summary summary = small.summary();
        summary.before_end = before_end;
        std::string svg = draw(big, summary);
        squares q = squares_of(svg);
        // Checked first, because a size of 0 would come with no cells and the loops would pass
        // without looking at anything.
        ASSERT_GT(q.size, 0);
        for (const auto &[stroke, cells] : q.cells)
            for (auto [x, y] : cells) {
                // The extents of 10 units fill 155 pixels, so a point at 10000 would lie 155000
                // pixels out if it were not held back.
                EXPECT_GE(x * q.size, 2);
                EXPECT_LE(x * q.size, 157);
                EXPECT_GE(y * q.size, 2);
                EXPECT_LE(y * q.size, 157);
            }
    }
}

TEST(Thumbnail, DenseDesignIsDrawnAsSquaresWhereItIs) {
    // A frame for the extents, 0..1000 both ways; a fill in its top left
    // quarter, then another colour in its bottom right.
    design d{{at(0, 0), at(1000, 1000), jump(0, 1000)}};
    design a = fill(0, 500, 500, 1000, 2, 40);
    design b = fill(500, 0, 1000, 500, 2, 40);
    d.records.insert(d.records.end(), a.records.begin(), a.records.end());
    d.records.push_back(colour(1000, 0));
    d.records.insert(d.records.end(), b.records.begin(), b.records.end());
    std::string svg = draw(d);
    EXPECT_LE(svg.size(), (size_t)thumbnail_budget);
    squares q = squares_of(svg);
    // Also guards the divisions by the size further down.
    ASSERT_GT(q.size, 0) << svg.substr(0, 300);
    ASSERT_EQ(q.cells.size(), 2u);
    // The frame's diagonal, bottom left to top right, is the first
    // colour's too.
    int top_left = 0, bottom_right = 0, elsewhere = 0;
    for (auto [x, y] : q.cells[0].second) {
        bool tl = x * q.size <= 80 && y * q.size <= 80;
        top_left += tl;
        // On the diagonal x and y add up to about 159 pixels, as x is 2 + n and y is 157 - n.
        // Cells begin at or before their pixels, hence 158 and a tolerance of two cells.
        elsewhere += !tl && std::abs((x + y) * q.size - 158) > 2 * q.size;
    }
    for (auto [x, y] : q.cells[1].second) {
        bool br = x * q.size >= 78 && y * q.size >= 78;
        bottom_right += br;
        elsewhere += !br;
    }
    // A quarter is about 78 pixels wide, so 30 by 30 asks for a good part of it without depending
    // on the exact cover. Dividing twice by the size turns pixels into cells.
    EXPECT_GT(top_left, 30 * 30 / q.size / q.size);
    EXPECT_GT(bottom_right, 30 * 30 / q.size / q.size);
    // Allows about three rows of cells for the borders of the fills, which need not fall on the
    // edges of cells.
    EXPECT_LE(elsewhere, 3 * 160 / q.size);
}

// Where a square of the grid holds the stitches of two blocks, it takes
// the later block's colour, whatever the colours' order in the palette:
// the 15th block comes back to the first colour. Scattered points of
// blocks 14 and 15 alternate, too many to draw pixel by pixel.
TEST(Thumbnail, SquareTakesTheLaterBlocksColour) {
    design d;
    // 13 changes before any stitch make the first dots belong to block 14.
    for (int k = 0; k < 13; k++)
        d.records.push_back(colour(0, 0));
    // The two blocks share a checkerboard: parity 0 takes the points where x + y is even, parity 1
    // the others. 5 units are just under a pixel, so neighbours lie in adjoining pixels.
    for (int parity : {0, 1}) {
        for (long y = 0; y < 160; y++)
            for (long x = (y + parity) % 2; x < 160; x += 2) {
                // A jump to the same place cuts each stitch off from the last, which leaves dots
                // and no lines.
                d.records.push_back(jump(x * 5, y * 5));
                d.records.push_back(at(x * 5, y * 5));
            }
        if (parity == 0)
            d.records.push_back(colour(0, 0));
    }
    ASSERT_EQ(d.summary().colour_blocks, 15);
    squares q = squares_of(draw(d));
    // Cells wider than one pixel hold points of both blocks, without which there would be no
    // conflict to settle.
    ASSERT_GT(q.size, 1);
    size_t first = 0, last = 0; // of the palette's colours, the 15th block's and the 14th's
    for (const auto &[stroke, cells] : q.cells) {
        first += stroke == "#e6194b" ? cells.size() : 0;
        last += stroke == "#e0b000" ? cells.size() : 0;
    }
    EXPECT_GT(first, 100u);
    // Block 14 has the last colour of the palette and block 15 the first, so a choice by palette
    // place, highest winning, would leave cells here.
    EXPECT_EQ(last, 0u);
}

// The grid of a dense design, pixel for pixel: the edges of a square and
// its diagonal, stitched over and over from the same end, 4 pixels a stitch
// along the bottom and the diagonal, 12 up the side.
TEST(Thumbnail, LinesInTheGridLeaveNoGap) {
    design d;
    // 1550 units fill the 155 pixels, which makes 10 units a pixel and a step of 40 four pixels.
    auto edge = [&](long dx, long dy, long step) {
        for (int pass = 0; pass < 60; pass++) {
            d.records.push_back(jump(0, 0));
            for (long k = 0; k <= 1550; k += step)
                d.records.push_back(at(k * dx, k * dy));
            // The steps do not reach the end by themselves: by 40 they stop at 1520 and by 120 at
            // 1440.
            d.records.push_back(at(1550 * dx, 1550 * dy));
        }
    };
    edge(1, 0, 40);
    edge(0, 1, 120);
    edge(1, 1, 40);
    ASSERT_GT(d.summary().before_end, thumbnail_budget / 3);
    squares q = squares_of(draw(d));
    // With cells of one pixel the cells can be compared with pixel coordinates directly.
    ASSERT_EQ(q.size, 1);
    ASSERT_EQ(q.cells.size(), 1u);
    // As sets they drop repeated cells and are sorted, which set_difference needs.
    std::set<std::pair<int, int>> want, got(q.cells[0].second.begin(), q.cells[0].second.end());
    for (int k = 0; k <= 155; k++) {
        // In turn the bottom, the left side and the diagonal, 156 pixels each. The corner (2, 157)
        // is in all three, so 466 different ones are wanted.
        want.emplace(2 + k, 157);
        want.emplace(2, 2 + k);
        want.emplace(2 + k, 157 - k);
    }
    // Two lists instead of one comparison of the sets, so that a failure prints just the pixels
    // that are wrong and which way.
    std::vector<std::pair<int, int>> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(missing, (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(extra, (std::vector<std::pair<int, int>>{}));
}

// A design of few stitches is kept as points, to be drawn as lines where
// they fit and into the grid where they do not; one of many is drawn into
// the grid as it comes. Either way the grid comes out the same.
TEST(Thumbnail, KeptPointsFillTheGridAsStitchesDo) {
    design d = fill(0, 0, 1000, 1000, 2, 40);
    // Adds a second block in the middle of a row, so the order of the colours has to survive both
    // ways as well.
    d.records.insert(d.records.begin() + 3000, colour(0, 0));
    stitch_summary few = d.summary();
    ASSERT_GT(few.before_end, thumbnail_budget / 3);
    // Only the announced count is changed. The extents stay true, so both drawings have the same
    // scale and any difference comes from how the records were handled.
    few.before_end = 0;
    std::string svg = draw(d);
    // Makes sure that the comparison below is between grids and not between two line drawings.
    EXPECT_NE(svg.find("matrix("), std::string::npos);
    EXPECT_EQ(draw(d, few), svg);
}

// A design drawn as lines stays lines while their text fits the budget, to
// its last byte: a zigzag of one pixel a stitch, four bytes a point, one
// point more at a time until it is drawn as squares. The move to its
// start, from the frame's last corner, of four to seven bytes, makes the
// last lines end at each of the four bytes up to the budget.
TEST(Thumbnail, LinesKeptUpToTheLastByte) {
    std::set<size_t> sizes;
    // In pixels x is 2 + x and y is 157 - y: the moves are m-7 3, m-7 18,
    // m-97 18 and m-107 18.
    for (auto [x, y] : {std::pair{148L, 152L}, {148L, 137L}, {58L, 137L}, {48L, 137L}}) {
        SCOPED_TRACE(x);
        // The frame is 155 units for 155 pixels, so a unit is a pixel and each step of the zigzag
        // is a new point that cannot merge.
        design d{{at(0, 0), at(155, 155), jump(x, y)}};
        std::string last_lines;
        for (int k = 0; k < thumbnail_budget / 3; k++) {
            d.records.push_back(at(x + k % 2, y - k % 2));
            // Drawing anew for each point is slow, so the lengths that are still well below the
            // budget are skipped.
            if (k < 3000)
                continue;
            std::string svg = draw(d);
            if (svg.find("translate(.5 .5)") == std::string::npos)
                break;
            // Keeps the longest drawing that still came as lines; its size is what the test is
            // about.
            last_lines = svg;
        }
        // Tells a loop that ended at squares from one that merely ran out of points, where the
        // last size would mean nothing.
        EXPECT_NE(draw(d).find("matrix("), std::string::npos) << "never past the budget";
        sizes.insert(last_lines.size());
    }
    const size_t b = thumbnail_budget;
    // Points add four bytes each, so one start alone could end only at every fourth size. The four
    // moves differ by one byte each and so cover all four remainders, and a limit off by one would
    // shift the whole set.
    EXPECT_EQ(sizes, (std::set<size_t>{b - 3, b - 2, b - 1, b}));
}

struct BudgetRow {
    const char *name;
    design stitches;
};

// Designs of a million records, or of the most colour blocks a thumbnail
// can show, fit the budget; so does the figure with the longest name.
TEST(Thumbnail, HugeDesignsKeepToTheBudget) {
    design walk, blocks, scatter;
    // A fixed seed and a generator that wraps in unsigned arithmetic give the same designs on
    // every run and platform.
    uint64_t r = 1;
    long x = 0, y = 0;
    for (int k = 0; k < 1000000; k++) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        // Takes higher bits, as the low bits of such a generator repeat quickly. The step is from
        // -60 to 60.
        x += (long)((r >> 33) % 121) - 60;
        y += (long)((r >> 45) % 121) - 60;
        // Held within 5000 units, so the walk keeps crossing the same area and does not shrink to
        // a thin trail.
        x = std::max(-5000L, std::min(5000L, x));
        y = std::max(-5000L, std::min(5000L, y));
        walk.records.push_back(k % 50000 ? at(x, y) : colour(x, y));
    }
    // 25600 stitches 10 units apart over 1590 units come to about one for each pixel, each in a
    // block of its own.
    for (long k = 0; k < 160L * 160; k++) {
        blocks.records.push_back(at(k % 160 * 10, k / 160 * 10));
        blocks.records.push_back(colour(k % 160 * 10, k / 160 * 10));
    }
    for (int k = 0; k < 200000; k++) {
        r = r * 6364136223846793005ull + 1442695040888963407ull;
        scatter.records.push_back(jump((long)((r >> 40) % 1600), (long)((r >> 20) % 1600)));
        scatter.records.push_back(at((long)((r >> 40) % 1600), (long)((r >> 20) % 1600)));
        // One change in three dots, 66667 in all, so that neighbouring cells seldom share a colour
        // and the runs stay short.
        if (k % 3 == 0)
            scatter.records.push_back(colour(0, 0));
    }
    const std::vector<BudgetRow> rows = {
        {.name = "random_walk_of_a_million_stitches", .stitches = walk},
        {.name = "a_block_for_every_pixel", .stitches = blocks},
        {.name = "scattered_dots_of_changing_colours", .stitches = scatter},
    };
    // Both names are 255 bytes and are the ones that grow: a quote becomes 5 bytes, 1275 together,
    // and a zero width space of 3 bytes becomes a box of 17, 1445 together.
    std::string quotes(255, '"'), zero_widths = repeat("\xe2\x80\x8b", 85);
    for (const BudgetRow &row : rows) {
        SCOPED_TRACE(row.name);
        std::string svg = draw(row.stitches);
        EXPECT_LE(svg.size(), (size_t)thumbnail_budget);
        // A lower bound as well, since a drawing that dropped most of its content would also keep
        // to the budget.
        EXPECT_GT(svg.size(), (size_t)thumbnail_budget / 4);
        EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
        // Line drawings give no cells at all, so this also proves that the squares were used.
        EXPECT_GT(squares_of(svg).cells.size(), 5u);
        for (const std::string &name : {quotes, zero_widths}) {
            page_text t{};
            // The sizes and counts are the longest texts that a row can bring, with signs and all
            // digits, and both the header's and the true ones are set so that both lines are
            // written.
            page_append_figure(t, {.name = name.data(),
                                   .name_size = name.size(),
                                   .size = "-99999 x -99999mm",
                                   .count = "-2147483648",
                                   .true_size = "-99999 x -99999mm",
                                   .true_count = "-2147483648",
                                   .svg = svg.data(),
                                   .svg_size = svg.size()});
            EXPECT_LE(text_of(t).size(), 16384u);
        }
    }
}

} // namespace
