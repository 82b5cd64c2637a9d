#include "police/PoliceMessageHandlerUnit.h"

#include "common/LogFileUnit.h"
#include "platform/XmlDocument.h"

namespace police {

TPoliceMessageHandler::TPoliceMessageHandler(host::TLogFile &Log, host::TDeviceMonitor<TBasePolice> &Device)
    : log_(Log), device_(Device)
{
}

void TPoliceMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    log_.Write("收到消息: \r\n" + RequestText);
    // The request is not examined beyond this: a character that no XML text may hold makes it no
    // request at all, and it is abandoned without a reply.
    if (platform::HoldsForbiddenXmlChar(RequestText))
        throw platform::EXmlError("XML: a character XML does not allow");
    // The record stays the device's: it is read while the device is held.
    const std::string guestText =
        device_.Use([](TBasePolice *device) { return GuestInfoToXml(device ? device->ScanGuest() : nullptr); });
    SendResponse(Connection, guestText);
}

void TPoliceMessageHandler::SendResponse(platform::TConnection &Connection, const std::string &GuestText)
{
    const std::string body = "<PoliceResponse>" + GuestText + "</PoliceResponse>";
    log_.Write("返回结果: \r\n" + body);
    platform::SendReply(Connection, body);
}

} // namespace police
