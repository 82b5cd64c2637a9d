#pragma once
// The side of an accepted client connection that a request handler sees.

#include <string>
#include <string_view>

namespace platform {

// Thread rule: used by the one thread that serves the connection.
class TConnection {
  public:
    virtual ~TConnection() = default;
    // Writes the whole block in one write operation; throws when it cannot be written.
    virtual void Write(std::string_view bytes) = 0;
};

// Sends a reply as the protocol frames it: the UTF-8 text and one zero byte, in one write.
// A failed write is ignored: the client has gone or the listener is stopping.
void SendReply(TConnection &connection, const std::string &text);

} // namespace platform
