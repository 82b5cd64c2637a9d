#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"
#include "platform/XmlDocument.h"

#include <cstdint>
#include <string>

namespace member {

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
// request of any other type gets no reply.
// Thread rule: one handler per connection, on that connection's thread; device calls are made
// under host::MemberDeviceLock.
class TMemberMessageHandler : public host::TMessageHandler {
  public:
    explicit TMemberMessageHandler(host::TInfoMemo *Memo);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

    // Children 0 to 4 must be there; child 5, when present, is the channel.
    bool DoWriteMemberCard(const platform::TXmlNode &Root);
    // False without a member device, else what its ReadCard answers.
    bool DoReadMemberCard(bool ReadFlag, std::string &CardNo, std::string &Password, std::string &ExpireDate,
                          std::string &GuestName, std::string &Score, std::int32_t Channel);
    void SendResponse(platform::TConnection &Connection, const TResponse &Response);

  private:
    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace member
