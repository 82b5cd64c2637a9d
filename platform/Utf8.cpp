#include "platform/Utf8.h"

namespace platform {

std::string DecodeUtf8(std::string_view bytes) { return std::string(bytes); }

} // namespace platform
