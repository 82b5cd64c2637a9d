#include "host/ConnectionRoutine.h"

#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/Utf8.h"
#include "police/PoliceMessageHandlerUnit.h"

namespace host {

std::unique_ptr<TMessageHandler> CreateMessageHandler(std::int32_t kind, TInfoMemo *memo)
{
    switch (kind) {
    case ikDoorlock:
        return std::make_unique<doorlock::TDoorlockMessageHandler>(memo);
    case ikPolice:
        return std::make_unique<police::TPoliceMessageHandler>(memo);
    case ikMember:
        return std::make_unique<member::TMemberMessageHandler>(*LogFile, *MemberMonitor);
    default:
        return nullptr;
    }
}

void ServeConnection(platform::TServerConnection &connection, TInfoMemo *memo)
{
    try {
        // The handler exists before anything is read; it is released before the listener closes
        // the connection, also when reading or handling fails.
        const auto handler = CreateMessageHandler(InterfaceKind, memo);
        if (!handler)
            return;
        if (const std::optional<std::string> bytes = connection.ReadRequest())
            handler->HandleRequest(connection, platform::DecodeUtf8(*bytes));
    } catch (...) {
        // A failed connection ends quietly: no reply, no log entry.
    }
}

} // namespace host
