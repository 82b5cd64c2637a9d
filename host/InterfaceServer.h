#pragma once
#include "common/InterfaceKind.h"
#include "platform/Listener.h"

namespace host {

class TLogFile;
class TNetworkOption;

// The TCP listener of an interface kind and its connection threads: it listens on the kind's
// port from the settings and serves every connection, on a thread of its own, with a handler the
// kind's entry makes (ServeConnection). The network limits refuse clients outside the allow-list
// at the accept and close connections that do not send a whole request in time, each logged.
// Thread rule: made, started, stopped and released on one owning thread (the main thread).
class TInterfaceServer {
  public:
    // The limits are taken as they are now. The kind, the settings and the log must outlive the
    // server; the entry, what its handlers use and the log, also every connection its release
    // abandons (platform::TListener::AbandonedConnectionCount).
    TInterfaceServer(const TInterfaceKind &kind, const TSysOption &settings, const TNetworkOption &network,
                     TLogFile &log);

    // Listens on the kind's port; throws std::runtime_error with a message for the operator when
    // it cannot.
    void Start();
    // Stops accepting, closes the open connections and waits for them for at most the stop
    // limit; throws std::runtime_error when one is still being served after it.
    void Stop();
    bool Active() const;

  private:
    const TInterfaceKind &kind_;
    const TSysOption &settings_;
    platform::TListener listener_;
};

} // namespace host
