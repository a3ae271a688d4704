// SPDX-License-Identifier: MIT
// The spreadsheet's pieces: a field's quoting, a name as it is shown, and
// which hoop a design fits.
#include "csv.h"
#include "hoops.h"
#include "page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Text comes back through the returned end pointer and not a terminator, so a field holding a NUL
// keeps its full length: "a\0b" returns three bytes.
std::string field(const std::string &text) {
    // In the worst case each byte is a quote that doubles, and a pair encloses the whole: four
    // quotes need 2 * 4 + 2 = 10 bytes. Empty text still gets two bytes, so data() points at real
    // storage.
    std::vector<char> room(2 * text.size() + 2);
    char *end = append_csv_field(room.data(), text.data(), text.size());
    return std::string(room.data(), end);
}

struct field_row {
    const char *name;
    std::string text, want;
};

TEST(Csv, FieldQuotedWhereItHoldsAPartOrAQuote) {
    const std::vector<field_row> rows = {
        {"plain_as_it_is", "rose", "rose"},
        {"empty_as_it_is", "", ""},
        {"comma_as_it_is", "size,count", "size,count"},
        {"spaces_and_tab_as_they_are", " a b\t", " a b\t"},
        {"semicolon_quoted", "semi;colon", "\"semi;colon\""},
        {"quote_doubled_and_quoted", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"lone_quote", "\"", "\"\"\"\""},
        {"cr_quoted", std::string("a\rb"), "\"a\rb\""},
        {"lf_quoted", std::string("a\nb"), "\"a\nb\""},
        {"crlf_quoted", std::string("a\r\nb"), "\"a\r\nb\""},
        {"every_one", std::string(";\"\r\n"), "\";\"\"\r\n\""},
        {"utf8_as_it_is", "r\xc3\xb8se", "r\xc3\xb8se"},
        {"nul_as_it_is", std::string("a\0b", 3), std::string("a\0b", 3)},
        // Twice the bytes and two: the room it asks for.
        {"all_quotes_fill_the_room", std::string(4, '"'), std::string(10, '"')},
    };
    for (const field_row &row : rows) {
        // All rows fail at the same line below, so the trace is what tells which one did.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(field(row.text), row.want);
    }
}

// The text grows from a zeroed page_text, and its buffer belongs to the caller, who must free it
// once the bytes are copied out.
std::string shown(const std::string &name) {
    page_text t{};
    page_append_shown_name(t, name.data(), name.size());
    // std::string may not be built from a null pointer, so "" stands in when there is no buffer.
    // The length comes from used, so the bytes need no terminator.
    std::string s(t.bytes ? t.bytes : "", t.used);
    free(t.bytes);
    return s;
}

// U+202E, written as bytes: a literal would turn this file's text around.
const std::string kOverride = {'\xe2', '\x80', '\xae'};

// A name in a cell is the page's name, without the page's markup.
TEST(Csv, NameAsThePageShowsIt) {
    // Bytes that are not well-formed UTF-8 are expected one by one as Windows-1252: the overlong
    // C0 AF becomes U+00C0 and U+00AF, hence C3 80 C2 AF. A well-formed C1 control, C2 9F, gives
    // U+FFFD instead.
    const std::vector<field_row> rows = {
        {"markup_characters_as_they_are", "a&b<c>\"d'", "a&b<c>\"d'"},
        {"semicolon_as_it_is", "semi;colon", "semi;colon"},
        {"newline_as_its_picture", "new\nline", "new\xe2\x90\x8aline"},
        {"cr_as_its_picture", "cr\r", "cr\xe2\x90\x8d"},
        {"del_as_its_picture", "del\x7f", "del\xe2\x90\xa1"},
        {"utf8_as_it_is", "r\xc3\xb8se", "r\xc3\xb8se"},
        {"latin1_byte_as_its_character", "r\xf8se", "r\xc3\xb8se"},
        {"cp1252_byte_as_its_character", "\x80uro",
         "\xe2\x82\xac"
         "uro"},
        {"unassigned_byte_as_fffd", "a\x81", "a\xef\xbf\xbd"},
        {"overlong_utf8_byte_by_byte", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"c1_control_as_fffd", "\xc2\x9f", "\xef\xbf\xbd"},
        {"bidi_override_as_its_code_point", "rose" + kOverride + "gnp", "rose<U+202E>gnp"},
        {"zero_width_space_as_its_code_point", "a\xe2\x80\x8b", "a<U+200B>"},
    };
    for (const field_row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(row.text), row.want);
    }
}

struct wide_row {
    const char *name;
    // wchar_t has 16 bits on Windows and 32 on Linux, so the rows spell surrogates as separate
    // elements to give the same units on both.
    std::wstring text;
    std::string want;
};

// On Windows a cell's name comes from the name as the folder holds it.
TEST(Csv, WideNameAsThePageShowsIt) {
    // The pair D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8.
    // DC00 with no high half before it cannot join.
    const std::vector<wide_row> rows = {
        {"markup_as_it_is", L"a&<\"';", "a&<\"';"},
        {"latin_as_utf8", L"Ma\u00df\u00b0", "Ma\xc3\x9f\xc2\xb0"},
        {"surrogate_pair_as_one_character",
         {L'x', (wchar_t)0xd83d, (wchar_t)0xde00},
         "x\xf0\x9f\x98\x80"},
        {"lone_surrogate_as_fffd", {(wchar_t)0xdc00, L'y'}, "\xef\xbf\xbdy"},
        {"bidi_override_as_its_code_point", L"a\u202eb", "a<U+202E>b"},
        {"newline_as_its_picture", L"a\nb",
         "a\xe2\x90\x8a"
         "b"},
    };
    for (const wide_row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh one for each row: the call appends, so a shared one would carry earlier names
        // along.
        page_text t{};
        page_append_shown_wide_name(t, row.text.data(), row.text.size());
        EXPECT_EQ(std::string(t.bytes ? t.bytes : "", t.used), row.want);
        free(t.bytes);
    }
}

struct hoop_row {
    const char *name;
    const char *list;
    // The list is in whole millimetres, so a 100 mm edge is 1000 here.
    long long width, height; // tenths of a millimetre
    std::string want;
};

TEST(Csv, FirstHoopTheDesignFits) {
    // Both ways round are tried on one hoop before the next hoop is looked at, and edges are
    // inclusive. 1800 by 1300 is too wide for 130x180 as it is but fits turned; at 1301 the turned
    // width is passed too, giving none.
    const std::vector<hoop_row> rows = {
        {"inside_the_first", "100x100,130x180", 500, 600, "100x100"},
        {"exactly_at_both_edges", "100x100,130x180", 1000, 1000, "100x100"},
        {"a_tenth_past_the_width", "100x100,130x180", 1001, 1000, "130x180"},
        {"a_tenth_past_the_height", "100x100,130x180", 1000, 1001, "130x180"},
        {"at_the_second_edges", "100x100,130x180", 1300, 1800, "130x180"},
        {"turned_into_the_second", "100x100,130x180", 1800, 1300, "130x180 turned"},
        {"turned_at_its_edges_only", "100x100,130x180", 1800, 1301, "none"},
        {"past_the_second", "100x100,130x180", 1301, 1801, "none"},
        {"past_every_edge", "100x100,130x180", 2000, 2000, "none"},
        {"as_it_is_before_turned", "130x180", 1300, 1300, "130x180"},
        {"first_in_the_list_not_the_smallest", "160x260,100x100", 500, 500, "160x260"},
        {"turned_in_an_earlier_before_as_is_in_a_later", "180x130,130x180", 1300, 1800,
         "180x130 turned"},
        {"empty_design_fits_the_first", "100x100", 0, 0, "100x100"},
        {"upper_case_x", "100X100", 1000, 1000, "100x100"},
        {"leading_zeros_named_as_numbers", "0100x0100", 1000, 1000, "100x100"},
    };
    for (const hoop_row &row : rows) {
        SCOPED_TRACE(row.name);
        hoop_list list{};
        // A list that does not parse leaves nothing to fit, so this ends the test, later rows
        // included.
        ASSERT_TRUE(parse_hoops(row.list, list));
        char text[64];
        char *end = append_hoop(text, list, fit_hoop(list, row.width, row.height));
        EXPECT_EQ(std::string(text, end), row.want);
    }
}

TEST(Csv, HoopListsThatAreNone) {
    std::string too_many;
    // The <= makes one entry more than most_hoops. Each entry is valid by itself, so only the
    // count can be the reason for refusal.
    for (int k = 0; k <= most_hoops; k++)
        too_many += k ? ",100x100" : "100x100";
    const std::vector<std::pair<const char *, std::string>> rows = {
        {"empty", ""},
        {"width_alone", "100"},
        {"no_height", "100x"},
        {"no_width", "x100"},
        {"zero_width", "0x100"},
        {"zero_height", "100x0"},
        {"decimal_point", "100.5x100"},
        {"negative", "-100x100"},
        {"space", "100 x 100"},
        {"trailing_comma", "100x100,"},
        {"leading_comma", ",100x100"},
        {"two_commas", "100x100,,130x180"},
        {"other_separator", "100*100"},
        {"six_digits", "100000x100"},
        {"more_hoops_than_kept", too_many},
    };
    for (const auto &[name, list] : rows) {
        SCOPED_TRACE(name);
        hoop_list parsed{};
        // Only the refusal is checked; what a refused list leaves in parsed is not.
        EXPECT_FALSE(parse_hoops(list.c_str(), parsed));
    }
}

} // namespace
