#pragma once
// Text-to-integer conversion of the host: decimal with leading blanks and a sign, or hexadecimal
// after "$" or "0x"/"0X"; anything else (trailing text, empty, out of range) does not convert.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A value that does not convert; the message names the text as the operator typed it.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value, or nothing when the text is not a 32-bit whole number. Hexadecimal takes up to
// eight digits and wraps into the signed range ("$FFFFFFFF" is -1).
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt; throws EConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view text);

// As TryStrToInt, with a default for text that does not convert.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

} // namespace platform
