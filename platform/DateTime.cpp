/*
 * Converts between calendar parts and OLE day numbers, formats and parses date-time text, and
 * supplies a clock that can be replaced. Encode and DecodeDateTime both go through the day-count
 * routines DaysFromCivil and CivilFromDays, shifted by the 25569 days between the OLE and Unix
 * epochs. Parsing reads the part order and separators from the shared FormatSettings object on
 * every call, so those settings must be fixed before text is parsed. Now reads the clock override
 * under a mutex.
 */
#include "platform/DateTime.h"

#include "platform/StrToInt.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

// Guards clockOverride only; Now copies the function under this lock and calls the copy after
// releasing it.
std::mutex clockMutex;
std::function<TDateTime()> clockOverride;

constexpr double kMsPerDay = 86400000.0;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d)
{
    // Counts years from March, so the leap day falls at the end of the year and January and
    // February belong to the previous year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: year 1970, month 1, day 1 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int &y, int &m, int &d)
{
    // Undoes the final subtraction of DaysFromCivil, so day zero becomes the start of a
    // March-based era.
    z += 719468;
    // Floors the division for negative counts, so doe always lies in 0..146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Year of the era, 0..399: the subtractions remove the leap days of the 4-, 100- and 400-year
    // cycles before dividing by 365.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March (0 is March, 11 is February); the five months from March to July
    // total 153 days.
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 come from the next civil year in the March-based count.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr long kOleEpochFromUnix = 25569; // 1970-01-01 as an OLE date

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; ValidParts tests the month before it calls this.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidParts(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Years run from 1 to 9999, and the day is checked against its month, so day 29 of month 2
    // passes only in a leap year.
    return y >= 1 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) && h >= 0 && h <= 23 &&
           mi >= 0 && mi <= 59 && s >= 0 && s <= 59 && ms >= 0 && ms <= 999;
}

TDateTime Encode(int y, int mo, int d, int h, int mi, int s, int ms)
{
    const double days = static_cast<double>(DaysFromCivil(y, mo, d) + kOleEpochFromUnix);
    // Milliseconds since midnight: 12:00:00.000 gives 43200000, half of kMsPerDay, so day 2 at
    // noon is 2.5 and day -1 at 06:00 is -1.25.
    const double time = ((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms;
    // Before the epoch the fraction still counts forwards from midnight.
    return days >= 0 ? days + time / kMsPerDay : days - time / kMsPerDay;
}

TDateTime SystemNow()
{
    const auto now = std::chrono::system_clock::now();
    // Whole milliseconds since the Unix epoch; the remainder ms % 1000 becomes the millisecond
    // part.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    // localtime_r fills a struct owned by the caller, so concurrent calls share no buffer.
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms % 1000));
}

std::string Pad(int value, int width)
{
    // Pads with leading zeros up to width and never cuts, so Pad(12345, 4) stays 12345.
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string ConvertError(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid date and time";
}

// Reads one unsigned number of at most maxDigits digits at pos.
bool ScanNumber(std::string_view s, std::size_t &pos, int &value, std::size_t maxDigits = 4)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < maxDigits)
        value = value * 10 + (s[pos++] - '0');
    // Fails when another digit follows the allowed ones, so 12345 with maxDigits 4 is rejected,
    // not split; pos stays advanced either way.
    return pos > start && (pos == s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])));
}

void SkipBlanks(std::string_view s, std::size_t &pos)
{
    // Only spaces count as blanks, not tabs.
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
}

bool ScanDate(std::string_view s, std::size_t &pos, int &y, int &m, int &d)
{
    const TFormatSettings &fs = FormatSettings();
    // Order of the parts from the short date format: the first letter of each run.
    std::string order;
    // Takes the first y, m and d letters in order, ignoring case: dd/MM/yyyy gives dmy, and other
    // letters are skipped.
    for (char c : fs.ShortDateFormat) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((lower == 'y' || lower == 'm' || lower == 'd') && order.find(lower) == std::string::npos)
            order += lower;
    }
    // A format lacking one of y, m or d falls back to year-month-day.
    if (order.size() != 3)
        order = "ymd";
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // Parts must be joined by exactly the DateSeparator, with no blanks around it.
            if (pos >= s.size() || s[pos] != fs.DateSeparator)
                return false;
            ++pos;
        }
        // Each part takes up to four digits; ValidParts checks the ranges later.
        if (!ScanNumber(s, pos, parts[i]))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (order[i] == 'y')
            y = parts[i];
        else if (order[i] == 'm')
            m = parts[i];
        else
            d = parts[i];
    }
    return true;
}

bool ScanTime(std::string_view s, std::size_t &pos, int &h, int &mi, int &sec, int &ms)
{
    const char sep = FormatSettings().TimeSeparator;
    // Missing minutes, seconds and milliseconds stay zero, so 7 alone reads as 07:00:00.000.
    mi = sec = ms = 0;
    if (!ScanNumber(s, pos, h, 2))
        return false;
    if (pos < s.size() && s[pos] == sep) {
        ++pos;
        if (!ScanNumber(s, pos, mi, 2))
            return false;
        if (pos < s.size() && s[pos] == sep) {
            ++pos;
            if (!ScanNumber(s, pos, sec, 2))
                return false;
            // The fraction uses a literal '.' and up to three digits, taken as milliseconds.
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                if (!ScanNumber(s, pos, ms, 3))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

TDateTime Now()
{
    std::function<TDateTime()> clock;
    {
        std::lock_guard lock(clockMutex);
        clock = clockOverride;
    }
    // With no override the system clock answers.
    return clock ? clock() : SystemNow();
}

void SetClock(std::function<TDateTime()> clock)
{
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(clock);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    if (!ValidParts(year, month, day, hour, minute, second, millisecond))
        throw EConvertError("Invalid argument to date encode");
    return Encode(year, month, day, hour, minute, second, millisecond);
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    // Whole milliseconds since the epoch, the fraction counted forwards from midnight.
    double days = std::trunc(value);
    // The fraction is taken positive: -1.25 gives day -1 and 06:00, matching how Encode builds
    // negative values.
    double fraction = std::fabs(value - days);
    long long ms = std::llround(fraction * kMsPerDay);
    // Rounding can reach a whole day when the fraction is within half a millisecond of 1; the day
    // then moves one step away from zero and the time becomes midnight.
    if (ms >= static_cast<long long>(kMsPerDay)) {
        ms -= static_cast<long long>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    TDateTimeParts p{};
    // Turns the OLE day back into a Unix day for CivilFromDays.
    CivilFromDays(static_cast<long>(days) - kOleEpochFromUnix, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    // Hours are what remains after minutes; they stay below 24 because ms is below kMsPerDay.
    p.hour = static_cast<int>(ms / 60);
    return p;
}

TDateTime IncMinutes(TDateTime value, std::int64_t minutes)
{
    // Works in minutes: 0.5 (noon) plus 90 gives (720 + 90) / 1440 = 0.5625, which is 13:30.
    return (value * 1440 + static_cast<double>(minutes)) / 1440;
}

std::string FormatDateTime(std::string_view format, TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    std::string out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Measures the run of one letter, ignoring case, so yyyy and YYyy are each a run of four.
        std::size_t run = 1;
        while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == lower)
            ++run;
        // A quoted part is copied verbatim; an unclosed quote copies the rest of the format.
        if (c == '"') {
            const std::size_t end = format.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop == format.size() ? stop : stop + 1;
            continue;
        }
        switch (lower) {
        case 'y':
            // Three or more y letters give four digits; fewer give the last two, so 2024 prints
            // 24.
            out += run >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
            break;
        case 'm':
            // afterHour is set by an h token and cleared only by the next m token, so in hh:mm the
            // literal colon keeps it set and mm prints minutes.
            if (afterHour)
                out += Pad(p.minute, run >= 2 ? 2 : 1);
            else
                out += Pad(p.month, run >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'd':
            out += Pad(p.day, run >= 2 ? 2 : 1);
            break;
        case 'h':
            out += Pad(p.hour, run >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case 'n':
            out += Pad(p.minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            out += Pad(p.second, run >= 2 ? 2 : 1);
            break;
        case 'z':
            // zzz pads to three digits; z or zz prints the plain number, so 7 ms gives 7.
            out += run >= 3 ? Pad(p.millisecond, 3) : std::to_string(p.millisecond);
            break;
        default:
            // Any other character, separators included, is copied once for each repeat.
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

TFormatSettings &FormatSettings()
{
    // Built on first use; callers change it through the returned reference, and the parsers reread
    // it on every call.
    static TFormatSettings settings;
    return settings;
}

TDateTime StrToDateTime(std::string_view text)
{
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    SkipBlanks(text, pos);
    const std::size_t start = pos;
    bool ok = false;
    bool hasDate = false;
    // First tries a date with an optional time; if that fails, retries from the start as a time
    // alone.
    if (ScanDate(text, pos, y, mo, d)) {
        hasDate = true;
        SkipBlanks(text, pos);
        // After the date, either the text ends or a time must follow.
        ok = pos == text.size() || ScanTime(text, pos, h, mi, s, ms);
    }
    if (!ok) {
        pos = start;
        hasDate = false;
        ok = ScanTime(text, pos, h, mi, s, ms);
    }
    if (ok) {
        SkipBlanks(text, pos);
        ok = pos == text.size();
    }
    if (!hasDate) {
        // A time alone lands on OLE day 0, so 12:00 parses to 0.5.
        y = 1899;
        mo = 12;
        d = 30;
    }
    // Rejects any text left over and any part out of range, such as hour 24.
    if (!ok || !ValidParts(y, mo, d, h, mi, s, ms))
        throw EConvertError(ConvertError(text));
    return Encode(y, mo, d, h, mi, s, ms);
}

TDateTime StrToWholeDateTime(std::string_view text)
{
    const TFormatSettings &fs = FormatSettings();
    std::size_t pos = 0;
    // ScanNumber already fails when more digits follow, so number(y, 4, 4) rejects both 24 and
    // 20245.
    const auto number = [&](int &value, std::size_t fewestDigits, std::size_t mostDigits) {
        const std::size_t start = pos;
        return ScanNumber(text, pos, value, mostDigits) && pos - start >= fewestDigits;
    };
    const auto separator = [&](char c) {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    SkipBlanks(text, pos);
    bool ok = number(y, 4, 4) && separator(fs.DateSeparator) && number(mo, 1, 2) && separator(fs.DateSeparator) &&
              number(d, 1, 2);
    const std::size_t dateEnd = pos;
    SkipBlanks(text, pos);
    // pos > dateEnd demands at least one blank between date and time.
    ok = ok && pos > dateEnd && number(h, 1, 2) && separator(fs.TimeSeparator) && number(mi, 1, 2);
    // Seconds are optional; a second TimeSeparator commits to reading them.
    if (ok && separator(fs.TimeSeparator))
        ok = number(s, 1, 2);
    SkipBlanks(text, pos);
    if (!ok || pos != text.size() || !ValidParts(y, mo, d, h, mi, s, 0))
        throw EConvertError(ConvertError(text));
    return Encode(y, mo, d, h, mi, s, 0);
}

} // namespace platform
