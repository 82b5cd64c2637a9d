#pragma once
// The TCP listener: one listening socket on every IPv4 address, backlog 15, an accept thread and
// a new thread for every accepted connection, which runs the execute routine once.
// Thread rule: Start, Stop and SetPort are called from one owning thread (the main thread).

#include "platform/Connection.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

// An accepted connection as the per-connection routine sees it.
class TServerConnection : public TConnection {
public:
    // Reads up to and including the first zero byte and returns the bytes before it. False when
    // more than 16,384 bytes come without a zero byte or the client closes first. No time limit.
    virtual bool ReadRequest(std::string &bytes) = 0;
};

class TListener {
public:
    using TExecute = std::function<void(TServerConnection &)>;

    // The routine runs on the connection's own thread; the listener closes the connection after
    // it returns or throws (what it throws is swallowed).
    explicit TListener(TExecute execute);
    ~TListener(); // stops, as Stop does, ignoring a timeout

    void SetPort(int port);
    int Port() const;
    bool Active() const;

    // Starts listening; throws std::runtime_error with a message for the operator when the port
    // cannot be listened on (taken, or outside 1 to 65535).
    void Start();

    // Stops accepting, closes every open connection and waits for their threads, looking every
    // 250 ms; throws std::runtime_error when one still runs after 5,000 ms.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace platform
