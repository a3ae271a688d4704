// SPDX-License-Identifier: MIT
#include "page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string text_of(page_text &t) {
    EXPECT_FALSE(t.failed);
    std::string s(t.bytes ? t.bytes : "", t.used);
    free(t.bytes);
    t = page_text{};
    return s;
}

std::string name_html(const std::string &name) {
    page_text t{};
    page_append_name(t, name.data(), name.size());
    return text_of(t);
}

struct NameRow {
    const char *name;
    std::string bytes;
    std::string html;
};

TEST(PageName, ShowsAnyBytesAsText) {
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
        {.name = "highest_code_point_stays",
         .bytes = "\xf4\x8f\xbf\xbf",
         .html = "\xf4\x8f\xbf\xbf"},
        {.name = "empty_name", .bytes = "", .html = ""},
    };
    for (const NameRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(name_html(row.bytes), row.html);
    }
}

// Every byte value, alone and after a lead byte, comes out as well-formed
// UTF-8 with no markup character left bare.
TEST(PageName, AnyBytesGiveUtf8WithoutMarkup) {
    std::string all;
    for (int b = 0; b < 256; b++)
        for (int c : {0x41, 0x80, 0xbf, 0xc2, 0xe0, 0xf0})
            all += std::string{(char)b, (char)c, (char)b};
    std::string html = name_html(all);
    EXPECT_EQ(html.find_first_of("<>\"'"), std::string::npos);
    for (size_t k = 0; k < html.size();) {
        unsigned char b = (unsigned char)html[k];
        size_t n = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        ASSERT_TRUE(b < 0x80 || (b >= 0xc2 && b <= 0xf4)) << k;
        ASSERT_LE(k + n, html.size());
        for (size_t j = 1; j < n; j++)
            ASSERT_EQ((unsigned char)html[k + j] & 0xc0, 0x80) << k;
        if (b < 0x80) {
            ASSERT_GE(b, 0x20);
        }
        k += n;
    }
}

TEST(PageText, GrowsPastItsFirstRoom) {
    page_text t{};
    std::string want;
    for (int k = 0; k < 5000; k++) {
        page_append(t, "0123456789");
        page_append_int(t, -k);
        want += "0123456789" + std::to_string(-k);
    }
    EXPECT_EQ(text_of(t), want);
}

struct FigureRow {
    const char *name;
    figure_text figure;
    std::vector<std::string> shown; // in this order
    std::vector<std::string> absent;
};

TEST(PageFigure, CaptionUnderTheThumbnail) {
    const char *svg = "<svg width=\"160\" height=\"160\" viewBox=\"0 0 160 160\"></svg>";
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
         .shown = {"12345</div><div class=\"t\">stitches: 86 x 93mm</div></figcaption>"},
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
         .shown = {"<div class=\"t\">stitches: 86 x 93mm &#183; 12346</div>"},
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
            at = found == std::string::npos ? at : found + s.size();
        }
        for (const std::string &s : row.absent)
            EXPECT_EQ(html.find(s), std::string::npos) << s;
    }
}

TEST(PageHead, LoadsNothingAndPrintsWholeFigures) {
    page_text t{};
    page_append_head(t, "a<b", 3);
    page_append_foot(t);
    std::string html = text_of(t);
    for (const char *s :
         {"<!DOCTYPE html>", "<meta charset=\"utf-8\">",
          "content=\"default-src 'none'; style-src 'unsafe-inline'\"", "<title>a&lt;b</title>",
          "page-break-inside:avoid", "break-inside:avoid", "display:inline-block", "</html>\n"})
        EXPECT_NE(html.find(s), std::string::npos) << s;
    for (const char *s : {"<script", "src=", "href=", "url(", "@import", "grid"})
        EXPECT_EQ(html.find(s), std::string::npos) << s;
}

} // namespace
