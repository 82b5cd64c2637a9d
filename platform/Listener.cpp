#include "platform/Listener.h"

#include <stdexcept>

namespace platform {

struct TListener::TImpl {
    TExecute execute;
    int port = 0;
};

TListener::TListener(TExecute execute) : impl_(std::make_unique<TImpl>()) { impl_->execute = std::move(execute); }
TListener::~TListener() = default;
void TListener::SetPort(int port) { impl_->port = port; }
int TListener::Port() const { return impl_->port; }
bool TListener::Active() const { return false; }
void TListener::Start() { throw std::runtime_error("not yet listening"); }
void TListener::Stop() {}

} // namespace platform
