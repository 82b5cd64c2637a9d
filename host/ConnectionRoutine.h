#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"
#include "platform/Listener.h"

#include <cstdint>
#include <memory>

namespace host {

// The request handler of an interface kind, created for one connection; none for another kind.
std::unique_ptr<TMessageHandler> CreateMessageHandler(std::int32_t kind, TInfoMemo *memo);

// Serves one accepted connection on its own thread: creates the handler of InterfaceKind, reads
// the request to its zero byte, decodes it and hands it to the handler. A failure ends the
// connection quietly; the listener closes it afterwards.
void ServeConnection(platform::TServerConnection &connection, TInfoMemo *memo);

} // namespace host
