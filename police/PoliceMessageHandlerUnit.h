#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"

namespace police {

class TPoliceMessageHandler : public host::TMessageHandler {
public:
    explicit TPoliceMessageHandler(host::TInfoMemo *Memo);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

private:
    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace police
