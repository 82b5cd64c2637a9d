#pragma once
#include "common/DeviceMonitor.h"
#include "common/MessageHandler.h"
#include "doorlock/IssueRoomCardUnit.h"
#include "platform/XmlDocument.h"

#include <cstdint>
#include <string>

namespace host {
class TLogFile;
class TSysOption;
} // namespace host

namespace doorlock {

class TBaseDoorlock;
class TDoorlockRecordManager;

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

// Serves one door-lock request ("IssueCard", "ReadCard", "EraseCard" in the root's type) with the
// device and the record store, logging its progress.
// A request that cannot be read (no XML root, an issue request with fewer than eleven children, a
// check-in or check-out that is not a whole date and time) or a device that throws ends with the
// error passed to the caller: no reply, no further log entry, and an issue request that fails in
// reading changes nothing.
// Thread rule: one handler per connection thread; each operation's device and record-store calls
// run inside one Use of the device's monitor.
class TDoorlockMessageHandler : public host::TMessageHandler {
  public:
    // Store is none when its creation failed. Settings are read at each use, never cached.
    TDoorlockMessageHandler(host::TLogFile &Log, const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                            host::TDeviceMonitor<TBaseDoorlock> &Device);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

  private:
    TCardResult DoIssueCard(const platform::TXmlNode &Root);
    TCardResult DoReadCard();
    bool DoEraseCard();
    void SendResponse(platform::TConnection &Connection, const TResponse &Response);

    host::TLogFile &log_;
    const host::TSysOption &settings_;
    TDoorlockRecordManager *const store_;
    host::TDeviceMonitor<TBaseDoorlock> &device_;
};

} // namespace doorlock
