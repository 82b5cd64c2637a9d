#include "police/PoliceMessageHandlerUnit.h"

#include "host/LogFileUnit.h"
#include "platform/XmlDocument.h"

namespace police {

TPoliceMessageHandler::TPoliceMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TPoliceMessageHandler::HandleRequest(platform::TConnection &Connection, const std::string &RequestText)
{
    host::LogFile->Write("收到消息: \r\n" + RequestText);
    // The request is not examined beyond this: a character that no XML text may hold makes it no
    // request at all, and it is abandoned without a reply.
    if (platform::HoldsForbiddenXmlChar(RequestText))
        throw platform::EXmlError("XML: a character XML does not allow");
    // The device decides whether ScanGuest may run on two threads.
    const TGuestInfo *guest = host::PoliceDevice ? host::PoliceDevice->ScanGuest() : nullptr;
    SendResponse(Connection, guest);
}

void TPoliceMessageHandler::SendResponse(platform::TConnection &Connection, const TGuestInfo *Guest)
{
    std::string body = "<PoliceResponse>";
    if (Guest)
        body += GuestInfoToXml(Guest);
    body += "</PoliceResponse>";
    host::LogFile->Write("返回结果: \r\n" + body);
    platform::SendReply(Connection, body);
}

} // namespace police
