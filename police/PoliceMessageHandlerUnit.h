#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"
#include "police/BasePoliceUnit.h"

namespace police {

// Answers every request, whatever it holds, with the guest record of one scan of PoliceDevice.
// Thread rule: one handler per connection, used on that connection's thread only.
class TPoliceMessageHandler : public host::TMessageHandler {
public:
    explicit TPoliceMessageHandler(host::TInfoMemo *Memo);
    // Logs the request, scans once and replies. What ScanGuest or GuestInfoToXml throws passes
    // through: no reply is written.
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;
    // Logs and writes the reply for the record, or the empty reply for none; a failed write is ignored.
    void SendResponse(platform::TConnection &Connection, const TGuestInfo *Guest);

private:
    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace police
