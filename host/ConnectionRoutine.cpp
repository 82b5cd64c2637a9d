#include "host/ConnectionRoutine.h"

#include "platform/Utf8.h"

namespace host {

void ServeConnection(platform::TServerConnection &connection, const TInterfaceKind &kind)
{
    try {
        // The handler exists before anything is read; it is released before the listener closes
        // the connection, also when reading or handling fails.
        const std::unique_ptr<TMessageHandler> handler = kind.CreateHandler();
        if (const std::optional<std::string> bytes = connection.ReadRequest())
            handler->HandleRequest(connection, platform::DecodeUtf8(*bytes));
    } catch (...) {
        // A failed connection ends quietly: no reply, no log entry.
    }
}

} // namespace host
