#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"
#include "platform/XmlDocument.h"

#include <cstdint>
#include <string>

namespace doorlock {

// The reply to one door-lock request.
class TResponse {
public:
    // "<DoorResponse><RequestID>..</RequestID><ResultCode>..</ResultCode><ResultMessage>..
    // </ResultMessage><CardNo>..</CardNo></DoorResponse>", values as they are, CardNo in signed decimal.
    std::string ToXml() const;

    std::string RequestID; // never filled: always empty in the reply
    std::string ResultCode;
    std::string ResultMessage;
    std::int64_t CardNo = 0;
};

// Serves one door-lock request ("IssueCard", "ReadCard", "EraseCard" in the root's type) with
// host::DoorlockDevice and host::DoorlockRecordManager, logging its progress to host::LogFile.
// A request that cannot be read (no XML root, an issue request with fewer than eleven children, a
// check-in or check-out that is not a whole date and time) or a device that throws ends with the
// error passed to the caller: no reply, no further log entry, and an issue request that fails in
// reading changes nothing.
// Thread rule: one handler per connection thread; each operation's device and record-store calls
// run under host::DoorlockLock.
class TDoorlockMessageHandler : public host::TMessageHandler {
public:
    explicit TDoorlockMessageHandler(host::TInfoMemo *Memo);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

private:
    bool DoIssueCard(const platform::TXmlNode &Root, std::int64_t &CardNo);
    bool DoReadCard(std::int64_t &CardNo);
    bool DoEraseCard();
    void SendResponse(platform::TConnection &Connection, const TResponse &Response);

    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace doorlock
