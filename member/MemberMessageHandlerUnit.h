#pragma once
#include "common/DeviceMonitor.h"
#include "common/MessageHandler.h"
#include "platform/XmlDocument.h"

#include <string>

namespace host {
class TLogFile;
}

namespace member {

class TBaseMember;

// The member handler's reply record; every member reply is one DoorResponse document.
class TResponse {
  public:
    std::string RequestID; // never set: every reply carries an empty RequestID
    std::string ResultCode;
    std::string ResultMessage;
    std::string CardNo;
    std::string Password;
    std::string ExpireDate;
    std::string GuestName;
    std::string Score;

    // The reply text: fixed tags and the values ("&", "<", ">" escaped), no declaration, no
    // white space, elements in the order RequestID, ResultCode, ResultMessage, CardNo,
    // ExpireDate, GuestName, Score, Password.
    std::string ToXml() const;
};

// Serves one member-card request: a WriteMemberCard or ReadMemberCard document in, one
// DoorResponse out. A malformed request throws before any card operation and gets no reply; a
// request of any other type gets no reply. Without a member device every card operation fails.
// Thread rule: one handler per connection, on that connection's thread; the device is called
// through its monitor.
class TMemberMessageHandler : public host::TMessageHandler {
  public:
    TMemberMessageHandler(host::TLogFile &Log, host::TDeviceMonitor<TBaseMember> &Device);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

  private:
    // Children 0 to 4 must be there; child 5, when present, is the channel.
    TResponse WriteMemberCard(const platform::TXmlNode &Root);
    // Child 1 is the read flag; child 2, when present, is the channel.
    TResponse ReadMemberCard(const platform::TXmlNode &Root);

    host::TLogFile &log_;
    host::TDeviceMonitor<TBaseMember> &device_;
};

} // namespace member
