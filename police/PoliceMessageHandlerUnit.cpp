#include "police/PoliceMessageHandlerUnit.h"

namespace police {

TPoliceMessageHandler::TPoliceMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TPoliceMessageHandler::HandleRequest(platform::TConnection &, const std::string &) {}

} // namespace police
