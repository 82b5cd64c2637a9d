#include "host/ConnectionRoutine.h"

#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/Utf8.h"
#include "police/PoliceMessageHandlerUnit.h"

#include <functional>

namespace host {

std::unique_ptr<TMessageHandler> CreateMessageHandler(std::int32_t kind, TInfoMemo *memo)
{
    switch (kind) {
    case ikDoorlock:
        return std::make_unique<doorlock::TDoorlockMessageHandler>(*LogFile, *SysOption, DoorlockRecordManager,
                                                                   MonitorOf(DoorlockDevice));
    case ikPolice:
        return std::make_unique<police::TPoliceMessageHandler>(*LogFile, MonitorOf(PoliceDevice));
    case ikMember:
        return std::make_unique<member::TMemberMessageHandler>(memo);
    default:
        return nullptr;
    }
}

namespace {

void Serve(platform::TServerConnection &connection, const std::function<std::unique_ptr<TMessageHandler>()> &create)
{
    try {
        // The handler exists before anything is read; it is released before the listener closes
        // the connection, also when reading or handling fails.
        const auto handler = create();
        if (!handler)
            return;
        if (const std::optional<std::string> bytes = connection.ReadRequest())
            handler->HandleRequest(connection, platform::DecodeUtf8(*bytes));
    } catch (...) {
        // A failed connection ends quietly: no reply, no log entry.
    }
}

} // namespace

void ServeConnection(platform::TServerConnection &connection, TInfoMemo *memo)
{
    Serve(connection, [memo] { return CreateMessageHandler(InterfaceKind, memo); });
}

void ServeConnection(platform::TServerConnection &connection, const TInterfaceKind &kind)
{
    Serve(connection, kind.CreateHandler);
}

} // namespace host
