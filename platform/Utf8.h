#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes request bytes as strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence). Inside the host text is UTF-8, so the result is the bytes
// unchanged when they are well-formed and the empty text when they are not.
std::string DecodeUtf8(std::string_view bytes);

// One character of UTF-8 text: its code point and its length in bytes; length 0 when the bytes
// at that place are no well-formed sequence.
struct TUtf8Char {
    char32_t code;
    std::size_t length;
};

// The character that starts at bytes[at] (at < bytes.size()).
TUtf8Char Utf8CharAt(std::string_view bytes, std::size_t at);

} // namespace platform
