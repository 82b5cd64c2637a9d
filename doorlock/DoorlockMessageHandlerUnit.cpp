#include "doorlock/DoorlockMessageHandlerUnit.h"

namespace doorlock {

TDoorlockMessageHandler::TDoorlockMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TDoorlockMessageHandler::HandleRequest(platform::TConnection &, const std::string &) {}

} // namespace doorlock
