/*
 * Appends the zero terminator to the reply text, then writes it in one call and swallows any
 * exception.
 */
#include "platform/Connection.h"

namespace platform {

void SendReply(TConnection &connection, const std::string &text)
{
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes += text;
    bytes += '\0';
    try {
        connection.Write(bytes);
    } catch (...) {
    }
}

} // namespace platform
