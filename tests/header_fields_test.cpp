// SPDX-License-Identifier: MIT
#include "fpu.h"
#include "header_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Lays text at the start of the header and fills the rest with spaces.
void load(const std::string &text) {
    std::memset(HLAVICKA, ' ', sizeof HLAVICKA);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), sizeof HLAVICKA), HLAVICKA);
}

struct DecodeRow {
    const char *name;
    std::string header;
    double plus_x;   // DEKODUJ("+X")
    double minus_x;  // DEKODUJ("-X")
    double stitches; // DEKODUJ2("ST")
};

const DecodeRow kDecodeRows[] = {
    {"standard_fields", "LA:rose            \rST:  12345\rCO:  1\r+X:  425\r-X:  425\r", 42.5, 42.5,
     12345},
    {"zero_and_blank", "+X:    0\r-X:     \rST:       \r", 0, 0, 0},
    {"minus_sign_weighs_minus_three", "+X:  -12\r-X:    -\r", -28.8, -0.3, 0},
    {"left_aligned_value_keeps_positions", "+X:425  \rST:12345  \r", 4250, 0, 1234500},
    {"inner_space_reads_as_zero", "+X:4 2 5\r", 4020.5, 0, 0},
    {"letters_fold_into_value", "+X:  A00\rST:      Z\r", 170, 0, 42},
    {"key_at_offset_zero", "ST:      7\r", 0, 0, 7},
    {"colon_not_required", "+X?  425\r", 42.5, 0, 0},
    {"missing_keys_decode_to_zero", "LA:nothing here\r", 0, 0, 0},
    {"lower_position_wins", "+X:  100\r+X:  200\r", 10, 0, 0},
    {"case_sensitive", "st:  12345\r+x:  425\r", 0, 0, 0},
    // A key that starts a line beats an earlier one inside the label: the
    // first match anywhere would read the label as the field.
    {"line_start_key_beats_star_label", "LA:STAR            \rST:  12345\r", 0, 0, 12345},
    {"line_start_extent_beats_label", "LA:A+X9876543\r+X:  425\r", 42.5, 0, 0},
    {"key_after_lf_starts_a_line", "LA:STAR\nST:     99\n", 0, 0, 99},
    {"key_after_lf_1a_starts_a_line", "LA:STAR\n\x1aST:     99", 0, 0, 99},
    // With no line-start match the first match anywhere stands.
    {"star_label_read_when_alone", "LA:STAR", 0, 0, 34000000},
    {"best_label_reads_spaces", "LA:BEST", 0, 0, 0},
    {"plus_x_in_label_read_when_alone", "LA:A+X9876543", 8765.4, 0, 0},
    {"space_separated_fields_take_first_match", "LA:STAR          ST:  12345 +X:  425", 42.5, 0,
     34000000},
};

// The floating-point unit as main sets it up before it decodes: an x87
// quotient would otherwise keep 64 significand bits.
class Decoders : public ::testing::Test {
  protected:
    void SetUp() override {
        fpu_use_double_precision();
    }
};

TEST_F(Decoders, Table) {
    for (const DecodeRow &row : kDecodeRows) {
        SCOPED_TRACE(row.name);
        load(row.header);
        EXPECT_EQ(DEKODUJ("+X"), row.plus_x);
        EXPECT_EQ(DEKODUJ("-X"), row.minus_x);
        EXPECT_EQ(DEKODUJ2("ST"), row.stitches);
    }
}

// Keys in the last bytes of the header. Value bytes past index 255 count as
// spaces, and 254 is the last position a key can start at. Each tail starts
// a line (a CR before it), so it beats the mid-line "+X" and "ST" of the
// label, which read 42.5 and 9: a search that stopped short of the end, or
// a key at 255, would leave those.
TEST_F(Decoders, LineStartKeyInLastBytes) {
    const struct {
        int at;
        const char *tail;
        double plus_x, stitches;
    } rows[] = {
        {248, "+X:12345", 1234.5, 9}, // the last position whose value fits
        {249, "+X:1234", 1234, 9},
        {250, "+X:123", 1230, 9},
        {253, "+X:", 0, 9},
        {254, "+X", 0, 9},
        {255, "+", 42.5, 9},
        {246, "ST:1234567", 42.5, 1234567},
        {249, "ST:1234", 42.5, 1234000},
        {254, "ST", 42.5, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.at);
        load("LA:+X:  425 ST:      9");
        ASSERT_LE(row.at + std::strlen(row.tail), sizeof HLAVICKA);
        HLAVICKA[row.at - 1] = '\r';
        std::memcpy(HLAVICKA + row.at, row.tail, std::strlen(row.tail));
        EXPECT_EQ(DEKODUJ("+X"), row.plus_x);
        EXPECT_EQ(DEKODUJ2("ST"), row.stitches);
    }
}

// A key that starts no line, alone in the last bytes, is still read.
TEST_F(Decoders, MidLineKeyInLastBytes) {
    const struct {
        int at;
        const char *tail;
        double plus_x;
    } rows[] = {
        {248, "a+X:1234", 1234},
        {250, "a+X:1", 1000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.at);
        load("");
        std::memcpy(HLAVICKA + row.at, row.tail, std::strlen(row.tail));
        EXPECT_EQ(DEKODUJ("+X"), row.plus_x);
    }
}

TEST_F(Decoders, ExtremeBytesStayInRange) {
    std::memset(HLAVICKA, 255, sizeof HLAVICKA);
    HLAVICKA[0] = '+';
    HLAVICKA[1] = 'X';
    HLAVICKA[10] = 'S';
    HLAVICKA[11] = 'T';
    EXPECT_EQ(DEKODUJ("+X"), 207 * 11111 / 10.0);
    EXPECT_EQ(DEKODUJ2("ST"), 207.0 * 1111111);
}

} // namespace
