/*
 * Converts text to a 32-bit signed integer: leading blanks, an optional sign, then decimal digits,
 * or hexadecimal after "$" or "0x". StrToInt throws EConvertError on invalid text and StrToIntDef
 * returns the fallback instead.
 */
#include "platform/StrToInt.h"

namespace platform {

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is invalid.
    if (i == text.size())
        return std::nullopt;

    std::uint64_t value = 0;
    // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" reads as -1; decimal allows 2147483648 only
    // after a minus sign.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    // Trailing blanks are not skipped, so "12 " is invalid.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // Checking after every digit keeps the value far inside 64 bits.
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating the unsigned bits lets 2147483648 wrap to INT32_MIN without signed overflow; "-$1"
    // gives 0xFFFFFFFF, which is -1.
    const auto result = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return result;
}

std::int32_t StrToInt(std::string_view text)
{
    if (auto value = TryStrToInt(text))
        return *value;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback)
{
    return TryStrToInt(text).value_or(fallback);
}

} // namespace platform
