#include "host/ConnectionRoutine.h"

namespace host {

std::unique_ptr<TMessageHandler> CreateMessageHandler(std::int32_t, TInfoMemo *) { return nullptr; }

void ServeConnection(platform::TServerConnection &, TInfoMemo *) {}

} // namespace host
