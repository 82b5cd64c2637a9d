#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"

namespace member {

class TMemberMessageHandler : public host::TMessageHandler {
public:
    explicit TMemberMessageHandler(host::TInfoMemo *Memo);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

private:
    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace member
