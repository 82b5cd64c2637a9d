/*
 * Tests the date-time helpers. Days are counted as a double from 1899-12-30, with the time of day
 * as the fraction. The tests cover decoding rounded to the millisecond, format tokens, two parsers
 * of different strictness and the error text they throw, and a clock that can be replaced. Parser
 * cases run as parameterised suites over TParseCase.
 */
#include "platform/DateTime.h"
#include "platform/StrToInt.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DateTime, OleDateEpochAndKnownDays)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
    // 1900-01-01 lies two days after the epoch.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 0, 0, 0), 2.0);
    // 36526 whole days plus 0.5 for noon.
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0), 36526.5);
    // Day -1 plus a quarter day is written -1.25, not -0.75: even below zero, the size of the
    // fraction is the time after midnight.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25); // fraction counts forwards
}

TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    // One millisecond before midnight, where rounding must give 999 without carrying into the next
    // day.
    const TDateTime value = EncodeDateTime(2026, 12, 15, 23, 59, 59, 999);
    const TDateTimeParts p = DecodeDateTime(value);
    EXPECT_EQ(p.year, 2026);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 15);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.minute, 59);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.millisecond, 999);
}

TEST(DateTime, IncMinutesCrossesMidnight)
{
    const TDateTime noonNextDay = EncodeDateTime(2026, 12, 16, 12, 0, 0);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", IncMinutes(noonNextDay, 30)), "2026-12-16 12:30:00");
    // Ten minutes before 00:05 steps back over midnight into the previous day.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", IncMinutes(EncodeDateTime(2026, 12, 16, 0, 5, 0), -10)),
              "2026-12-15 23:55:00");
}

TEST(DateTime, FormatTokens)
{
    const TDateTime value = EncodeDateTime(2026, 3, 7, 9, 5, 4, 12);
    EXPECT_EQ(FormatDateTime("yyyymmdd", value), "20260307");
    // Tokens match without regard to case.
    EXPECT_EQ(FormatDateTime("YYYY-MM-DD HH:NN:SS", value), "2026-03-07 09:05:04");
    EXPECT_EQ(FormatDateTime("yyyy-MM-dd hh:mm:ss", value), "2026-03-07 09:05:04"); // mm after hh: minutes
    // Single-letter tokens give no leading zeros, yy gives the last two digits of the year, and
    // zzz pads the milliseconds to three digits (12 becomes 012).
    EXPECT_EQ(FormatDateTime("d/m/yy h:n:s.zzz", value), "7/3/26 9:5:4.012");
}

struct TParseCase {
    const char *text;
    // A null expectation makes the test require EConvertError instead of a value.
    const char *expected; // formatted "yyyy-mm-dd hh:nn:ss", or nullptr for a conversion error
};

class StrToDateTimeTest : public ::testing::TestWithParam<TParseCase> {};

// StrToDateTime is lenient: it takes a date alone, a time alone on day 0, one-digit fields and
// blanks around the parts.
TEST_P(StrToDateTimeTest, ReadsTheProcessFormats)
{
    const TParseCase &c = GetParam();
    if (!c.expected) {
        EXPECT_THROW(StrToDateTime(c.text), EConvertError) << c.text;
        return;
    }
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", StrToDateTime(c.text)), c.expected) << c.text;
}

// Rejected cases: 2026 is not a leap year, hour 24, slashes, empty text, trailing text and month
// 13.
INSTANTIATE_TEST_SUITE_P(Cases, StrToDateTimeTest,
                         ::testing::Values(TParseCase{"2026-12-15 14:00:00", "2026-12-15 14:00:00"},
                                           TParseCase{"2026-12-15", "2026-12-15 00:00:00"},
                                           TParseCase{"2026-1-5 7:03", "2026-01-05 07:03:00"},
                                           TParseCase{"  2026-12-15   08:09:10 ", "2026-12-15 08:09:10"},
                                           TParseCase{"14:30:00", "1899-12-30 14:30:00"},
                                           TParseCase{"2026-02-29 10:00:00", nullptr},
                                           TParseCase{"2026-12-15 24:00:00", nullptr},
                                           TParseCase{"2026/12/15 10:00:00", nullptr}, TParseCase{"", nullptr},
                                           TParseCase{"abc", nullptr}, TParseCase{"2026-12-15 10:00:00x", nullptr},
                                           TParseCase{"2026-13-01", nullptr}));

class StrToWholeDateTimeTest : public ::testing::TestWithParam<TParseCase> {};

// StrToWholeDateTime needs both a date and a time, a four-digit year, one or two digits per field,
// optional seconds and no fraction.
TEST_P(StrToWholeDateTimeTest, ReadsOnlyADateWithItsTime)
{
    const TParseCase &c = GetParam();
    if (!c.expected) {
        try {
            StrToWholeDateTime(c.text);
            ADD_FAILURE() << "'" << c.text << "' read as a date-time";
        } catch (const EConvertError &e) {
            // The whole text is quoted in the message, surrounding blanks included.
            EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid date and time");
        }
        return;
    }
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", StrToWholeDateTime(c.text)), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Whole, StrToWholeDateTimeTest,
    ::testing::Values(TParseCase{"2026-12-15 14:00:00", "2026-12-15 14:00:00"},
                      TParseCase{"2026-1-5 7:03", "2026-01-05 07:03:00"},
                      TParseCase{"2026-1-5 7:3:9", "2026-01-05 07:03:09"},
                      TParseCase{"  2026-12-15   08:09:10 ", "2026-12-15 08:09:10"},
                      TParseCase{"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
                      TParseCase{"0001-01-01 00:00", "0001-01-01 00:00:00"},
                      // A date or a time alone.
                      TParseCase{"2026-12-15", nullptr}, TParseCase{"2026-12-15 ", nullptr},
                      TParseCase{" 14:30:00", nullptr}, TParseCase{"", nullptr}, TParseCase{" ", nullptr},
                      // Not four digits of year.
                      TParseCase{"24-05-06 10:00:00", nullptr}, TParseCase{"202-05-06 10:00:00", nullptr},
                      TParseCase{"02024-05-06 10:00:00", nullptr},
                      // No minutes, a fraction, three digits, a trailing separator.
                      TParseCase{"2026-12-15 14", nullptr}, TParseCase{"2026-12-15 14:00:00.500", nullptr},
                      TParseCase{"2026-12-15 14:000", nullptr}, TParseCase{"2026-012-15 14:00", nullptr},
                      TParseCase{"2026-12-15 14:00:", nullptr},
                      // Out of range, other separators, other text around.
                      TParseCase{"0000-12-15 14:00", nullptr}, TParseCase{"2026-02-29 10:00", nullptr},
                      TParseCase{"2026-12-15 24:00", nullptr}, TParseCase{"2026-12-15 23:60", nullptr},
                      TParseCase{"2026-12-15 23:59:60", nullptr}, TParseCase{"2026/12/15 10:00", nullptr},
                      TParseCase{"2026-12-15T10:00", nullptr}, TParseCase{"2026-12-1510:00", nullptr},
                      TParseCase{"2026-12-15\t10:00", nullptr}, TParseCase{"2026-12-15 10:00 x", nullptr},
                      TParseCase{"+2026-12-15 10:00", nullptr}));

TEST(DateTime, ConversionErrorNamesTheText)
{
    try {
        StrToDateTime("tomorrow");
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        // The message quotes the text as it was given.
        EXPECT_STREQ(e.what(), "'tomorrow' is not a valid date and time");
    }
}

TEST(DateTime, ClockCanBeFixed)
{
    const TDateTime fixed = EncodeDateTime(2026, 12, 15, 10, 15, 0);
    // SetClock replaces what Now returns, and nullptr restores the system clock.
    SetClock([fixed] { return fixed; });
    EXPECT_DOUBLE_EQ(Now(), fixed);
    SetClock(nullptr);
    EXPECT_GT(Now(), EncodeDateTime(2020, 1, 1, 0, 0, 0));
}
