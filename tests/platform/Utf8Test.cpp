/*
 * Checks that DecodeUtf8 returns well-formed UTF-8 unchanged and turns anything else into the
 * empty string as a whole, not into a repaired text. The rows mark the edges of each sequence
 * length, the surrogate gap, overlong forms, bytes that never appear in UTF-8, and sequences cut
 * short.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct Utf8Case {
    const char *name;
    std::string bytes;
    bool wellFormed;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, WellFormedTextPassesAndAnythingElseGivesTheEmptyText)
{
    const Utf8Case &c = GetParam();
    EXPECT_EQ(platform::DecodeUtf8(c.bytes), c.wellFormed ? c.bytes : "");
}

// The lowest and highest rows sit exactly on the edges: C2 80 is U+0080 and F4 8F BF BF is
// U+10FFFF. C0 and C1 leads, E0 with 9F, F0 with 8F, and ED with A0 to BF encode values below the
// range or surrogates.
const Utf8Case cases[] = {
    {"empty", "", true},
    {"ascii_with_cr_lf", "<a>\r\n</a>", true},
    {"control_bytes", "\x01\x7F", true},
    {"two_byte_lowest", "\xC2\x80", true},
    {"two_byte_highest", "\xDF\xBF", true},
    {"three_byte_U4E2D", "\xE4\xB8\xAD", true},
    {"three_byte_lowest", "\xE0\xA0\x80", true},
    {"last_before_surrogates", "\xED\x9F\xBF", true},
    {"first_after_surrogates", "\xEE\x80\x80", true},
    {"three_byte_highest", "\xEF\xBF\xBF", true},
    {"four_byte_lowest_U10000", "\xF0\x90\x80\x80", true},
    {"four_byte_rare_cjk_U20000", "\xE5\xBC\xA0\xF0\xA0\x80\x80", true},
    {"four_byte_highest_U10FFFF", "\xF4\x8F\xBF\xBF", true},
    {"overlong_two_byte_C0", "a\xC0\x80", false},
    {"overlong_two_byte_C1", "\xC1\xBF", false},
    {"overlong_three_byte", "\xE0\x9F\xBF", false},
    {"overlong_four_byte", "\xF0\x8F\xBF\xBF", false},
    {"surrogate_low_end", "\xED\xA0\x80", false},
    {"surrogate_high_end", "\xED\xBF\xBF", false},
    {"above_U10FFFF", "\xF4\x90\x80\x80", false},
    {"lead_F5", "\xF5\x80\x80\x80", false},
    {"byte_FE", "ok\xFE", false},
    {"byte_FF", "\xFF", false},
    {"lone_continuation", "a\x80z", false},
    {"cut_off_at_the_end", "\xE4\xB8", false},
    {"cut_off_four_byte", "\xF0\x9F\x98", false},
    {"cut_off_by_ascii", "\xE4\x41\xAD", false},
    {"bad_third_byte", "\xE4\xB8\xC0", false},
    {"bad_fourth_byte", "\xF0\x9F\x98\x41", false},
    {"one_bad_byte_empties_a_long_text", std::string(1000, 'x') + "\xE4\xB8\xAD\xC3", false},
};

// The row names become the test names, so each one must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Test, ::testing::ValuesIn(cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
