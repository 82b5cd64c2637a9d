/*
 * Compares a line's first kStampLength characters with a pattern in which 'd' matches any digit.
 */
#include "tests/common/LogStamp.h"

#include <cctype>

namespace testing_support {

bool IsStamped(const std::string &line)
{
    static const char pattern[] = "dddd-dd-dd dd:dd:dd ";
    // Keeps the pattern and kStampLength the same length.
    static_assert(sizeof pattern - 1 == kStampLength);
    if (line.size() < kStampLength)
        return false;
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (pattern[i] == 'd' ? !digit : line[i] != pattern[i])
            return false;
    }
    return true;
}

} // namespace testing_support
