#pragma once
// Date-times as the OLE Automation date: days since 30 December 1899, the time of day as the
// fraction; 0 means no time. All values are local time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

using TDateTime = double;

// The local clock; tests replace it with SetClock to fix Now.
TDateTime Now();
// Replaces the clock for the whole process; an empty function restores the system clock.
void SetClock(std::function<TDateTime()> clock);

// Throws EConvertError when a part is out of range.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
struct TDateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
// Rounds to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

// Moves a date-time by n minutes (n may be negative): (value * 1440 + n) / 1440. Wide enough for
// the negation of any 32-bit setting.
TDateTime IncMinutes(TDateTime value, std::int64_t minutes);

// Formats with the tokens yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, zzz (any letter case);
// "mm" or "m" right after an hour token means minutes. Text in double quotes is copied as is.
std::string FormatDateTime(std::string_view format, TDateTime value);

// The process-wide formats, fixed by the main window when it is created.
struct TFormatSettings {
    std::string ShortDateFormat = "yyyy-MM-dd";
    std::string LongDateFormat = "yyyy-MM-dd";
    std::string ShortTimeFormat = "hh:mm:ss";
    std::string LongTimeFormat = "hh:mm:ss";
    char DateSeparator = '-';
    char TimeSeparator = ':';
};
TFormatSettings &FormatSettings();

// Reads "<date>[ <time>]" or "<time>" in the process-wide formats: the date's parts in the order
// of ShortDateFormat separated by DateSeparator, the time as h[:n[:s[.zzz]]]. Throws
// EConvertError "'<text>' is not a valid date and time" otherwise.
TDateTime StrToDateTime(std::string_view text);

// Reads only a whole date and time: "yyyy-m-d h:n" or "yyyy-m-d h:n:s" with the process-wide
// separators, a four-digit year, one or two digits for every other field, every field in range,
// blanks before, between and after them and nothing else. A date or time alone, a short year or
// a fraction of a second throws EConvertError "'<text>' is not a valid date and time".
TDateTime StrToWholeDateTime(std::string_view text);

} // namespace platform
