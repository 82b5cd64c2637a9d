#include "member/MemberMessageHandlerUnit.h"

namespace member {

TMemberMessageHandler::TMemberMessageHandler(host::TInfoMemo *Memo) : InfoMemo(Memo) {}

void TMemberMessageHandler::HandleRequest(platform::TConnection &, const std::string &) {}

} // namespace member
