/*
 * Checks the integer parser against the forms it accepts: leading spaces, an optional sign,
 * decimal, and hexadecimal after 0x or $, all within 32 bits. TryStrToInt gives nothing for any
 * other text, StrToInt throws EConvertError, and StrToIntDef returns the fallback.
 */
#include "platform/StrToInt.h"

#include <gtest/gtest.h>

using platform::TryStrToInt;

struct TIntCase {
    const char *text;
    std::optional<std::int32_t> value;
};

class StrToIntTest : public ::testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntTest, ReadsTheHostsIntegerForms)
{
    const TIntCase &c = GetParam();
    EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
}

// "$FFFFFFFF" reads as -1 because hexadecimal fills the whole 32-bit pattern, yet decimal
// "2147483648" is refused. Only spaces may lead, so a tab, a trailing blank or a bare prefix
// rejects the text.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntTest,
                         ::testing::Values(TIntCase{"8883", 8883}, TIntCase{"  42", 42}, TIntCase{"-17", -17},
                                           TIntCase{"+5", 5}, TIntCase{"0x22B6", 8886}, TIntCase{"0X22b6", 8886},
                                           TIntCase{"$10", 16}, TIntCase{"-$10", -16}, TIntCase{"$FFFFFFFF", -1},
                                           TIntCase{"2147483647", 2147483647}, TIntCase{"-2147483648", INT32_MIN},
                                           TIntCase{"2147483648", std::nullopt}, TIntCase{"$100000000", std::nullopt},
                                           TIntCase{"", std::nullopt}, TIntCase{"abc", std::nullopt},
                                           TIntCase{"12 ", std::nullopt}, TIntCase{"1.5", std::nullopt},
                                           TIntCase{"0x", std::nullopt}, TIntCase{"$", std::nullopt},
                                           TIntCase{"-", std::nullopt}, TIntCase{"\t7", std::nullopt}));

TEST(StrToInt, ConversionErrorNamesTheText)
{
    try {
        platform::StrToInt("abc");
        FAIL() << "no error";
    } catch (const platform::EConvertError &e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(platform::StrToIntDef("x", 8883), 8883);
}
