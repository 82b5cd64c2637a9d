#pragma once
// The TCP listener: one listening socket on every IPv4 address, backlog 15, an accept thread and
// a new thread for every accepted connection, which runs the execute routine once. Optional
// limits refuse peers at the accept and close connections that take too long with their request.
// Thread rule: Start, Stop and SetPort are called from one owning thread (the main thread);
// ConnectionCount may be called from any thread.

#include "platform/Connection.h"
#include "platform/Ipv4Range.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// An accepted connection as the per-connection routine sees it.
class TServerConnection : public TConnection {
  public:
    // Reads up to and including the first zero byte and returns the bytes before it; nothing when
    // more than 16,384 bytes come without a zero byte, the client closes first, or the listener's
    // idle timeout passes first (which it reports before returning).
    virtual std::optional<std::string> ReadRequest() = 0;
};

// What the listener enforces on its connections; everything is off by default. Fixed while the
// listener lives, so its threads read it without a lock.
struct TConnectionLimits {
    // Whether a connection from the peer is served, asked on the accept thread; a refused one is
    // closed at once, before anything is read or a thread is started. Empty: every peer is served.
    std::function<bool(TIpv4Address peer)> Admit;
    // How long after its accept a connection may take to deliver its whole request, however it
    // trickles in; zero: no limit. Nothing after the request is timed.
    std::chrono::milliseconds IdleTimeout{0};
    // Told, on the connection's thread, of a connection whose idle timeout has passed.
    std::function<void(TIpv4Address peer)> IdleClosed;
};

class TListener {
  public:
    using TExecute = std::function<void(TServerConnection &)>;

    // The routine runs on the connection's own thread; the listener closes the connection after
    // it returns or throws (what it throws is swallowed).
    explicit TListener(TExecute execute, TConnectionLimits limits = {});
    // Stops as Stop does, within the same limit, unless the last Stop already waited it out in
    // vain. Connections still served then are abandoned: they end when their routine returns,
    // keeping the listener's own state (the routine included) until the last of them frees it;
    // whatever else the routine uses its owner must keep (AbandonedConnectionCount).
    ~TListener();
    TListener(const TListener &) = delete;
    TListener &operator=(const TListener &) = delete;

    void SetPort(int port);
    int Port() const;
    bool Active() const;

    // Starts listening; throws std::runtime_error with a message for the operator when the port
    // cannot be listened on (taken, or outside 1 to 65535). Does nothing when already listening.
    void Start();

    // Stops accepting, closes every open connection and waits for their threads, looking every
    // 250 ms; throws std::runtime_error when one still runs after 5,000 ms. The connections that
    // still run stay owned by the listener: a later Stop waits for them again.
    void Stop();

    // The connections whose threads have not ended yet.
    std::size_t ConnectionCount() const;

    // The connections of released listeners, in the whole process, whose threads have not ended
    // yet: while there are any, what their routines use must not be released.
    static std::size_t AbandonedConnectionCount();

    // The stack size of connection threads (256 KiB unless changed), so that a thousand idle
    // connections fit in memory. Tests set an impossible size to see a thread fail to start.
    void SetConnectionStackSize(std::size_t bytes);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace platform
