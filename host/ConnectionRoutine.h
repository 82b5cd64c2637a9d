#pragma once
#include "common/InterfaceKind.h"
#include "platform/Listener.h"

namespace host {

// Serves one accepted connection on its own thread: makes the kind's handler, reads the request
// to its zero byte, decodes it and hands it to the handler. A failure ends the connection
// quietly; the listener closes it afterwards.
void ServeConnection(platform::TServerConnection &connection, const TInterfaceKind &kind);

} // namespace host
