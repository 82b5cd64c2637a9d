#pragma once
#include "host/Globals.h"
#include "host/MessageHandler.h"

namespace doorlock {

class TDoorlockMessageHandler : public host::TMessageHandler {
public:
    explicit TDoorlockMessageHandler(host::TInfoMemo *Memo);
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override;

private:
    host::TInfoMemo *InfoMemo; // kept, never written to
};

} // namespace doorlock
