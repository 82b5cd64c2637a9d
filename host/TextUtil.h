#pragma once
#include <string>

namespace host {

// The text without the blanks and control characters (bytes up to ' ') at both ends; bytes of
// UTF-8 sequences are above ' ' and stay.
inline std::string TrimControls(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

} // namespace host
