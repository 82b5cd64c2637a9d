#pragma once
#include "common/DeviceMonitor.h"
#include "common/MessageHandler.h"
#include "police/BasePoliceUnit.h"

namespace host {
class TLogFile;
}

namespace police {

// Answers every request, whatever it holds, with the guest record of one scan of the device.
// Thread rule: one handler per connection, used on that connection's thread only; the scan and
// the reading of its record run inside one Use of the device's monitor.
class TPoliceMessageHandler : public host::TMessageHandler {
  public:
    TPoliceMessageHandler(host::TLogFile &Log, host::TDeviceMonitor<TBasePolice> &Device);
    // Logs the request, scans once and replies. What ScanGuest or GuestInfoToXml throws passes
    // through: no reply is written.
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;
    // Logs and writes the reply holding the guest text, the empty reply for the empty text; a failed
    // write is ignored.
    void SendResponse(platform::TConnection &Connection, const std::string &GuestText);

  private:
    host::TLogFile &log_;
    host::TDeviceMonitor<TBasePolice> &device_;
};

} // namespace police
