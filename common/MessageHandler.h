#pragma once
#include "platform/Connection.h"

#include <string>

namespace host {

// A request handler: created for one connection, HandleRequest called once, then released.
// HandleRequest writes at most one reply through the connection; what it throws ends the
// connection with no reply.
class TMessageHandler {
  public:
    virtual ~TMessageHandler() = default;
    virtual void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) = 0;
};

} // namespace host
