#pragma once
#include <string>
#include <string_view>

namespace platform {

// Decodes request bytes as strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF, no cut-off sequence). Inside the host text is UTF-8, so the result is the bytes
// unchanged when they are well-formed and the empty text when they are not.
std::string DecodeUtf8(std::string_view bytes);

} // namespace platform
