#include "platform/Listener.h"

#include "platform/RequestFrame.h"

#include <asio.hpp>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {

constexpr int kListenBacklog = 15;
constexpr std::size_t kDefaultStackSize = 256 * 1024;
constexpr auto kStopLookInterval = std::chrono::milliseconds(250);
constexpr auto kStopWaitLimit = std::chrono::milliseconds(5000);
// After a failed accept (out of descriptors, say) the next one is tried after this pause, so
// that the failure does not turn into a busy loop.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

// Connections whose listener was released while they were still served.
std::atomic<std::size_t> abandonedConnections{0};

std::string PortText(int port)
{
    return "Could not listen on port " + std::to_string(port) + ": ";
}

} // namespace

struct TListener::TImpl {
    // One accepted connection: its socket and the thread that serves it. The socket is read and
    // written by that thread only; Stop may shut it down while it is open (under the mutex), and
    // its thread closes it under the mutex, so a shut-down never meets a reused descriptor.
    struct TAccepted final : TServerConnection {
        TAccepted(TImpl &owner_, asio::ip::tcp::socket socket_, TIpv4Address peer_)
            : owner(owner_), socket(std::move(socket_)), peer(peer_),
              deadline(std::chrono::steady_clock::now() + owner_.limits.IdleTimeout)
        {
        }

        std::optional<std::string> ReadRequest() override;
        void Write(std::string_view bytes) override;
        bool AwaitBytes(); // false when the idle timeout passes first

        TImpl &owner;
        asio::ip::tcp::socket socket;
        const TIpv4Address peer;
        // The whole request is due by then (with an idle timeout): counted from the accept, so
        // that a client sending a byte now and then cannot hold the connection.
        const std::chrono::steady_clock::time_point deadline;
        pthread_t thread{};
        bool finished = false; // guarded by the mutex; set when the socket is closed
    };

    TImpl(TExecute execute_, TConnectionLimits limits_) : execute(std::move(execute_)), limits(std::move(limits_)) {}

    void AcceptNext();
    bool Admitted(TIpv4Address peer) const;
    void RetryAcceptLater();
    void Launch(asio::ip::tcp::socket socket, TIpv4Address peer);
    static void *ThreadMain(void *arg);
    void Serve(TAccepted &connection);
    void ShutDownOpenConnections();
    std::size_t RunningCount() const; // caller holds the mutex
    void JoinFinished();

    const TExecute execute;
    const TConnectionLimits limits;
    int port = 0;
    std::atomic<std::size_t> stackSize{kDefaultStackSize};

    // Declared before the sockets that belong to it.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    asio::steady_timer retryTimer{io};
    asio::ip::tcp::endpoint acceptedPeer; // filled by the pending accept; accept thread only
    std::thread acceptThread;             // runs io while listening; owned by the owning thread
    bool gaveUp = false;                  // the last Stop waited the full limit in vain; owning thread only

    mutable std::mutex mutex;
    std::condition_variable finishedSignal;
    std::list<std::unique_ptr<TAccepted>> connections; // guarded by the mutex
    // The listener is gone: the last connection to end frees this state. Guarded by the mutex.
    bool abandoned = false;
};

std::optional<std::string> TListener::TImpl::TAccepted::ReadRequest()
{
    std::string received;
    char chunk[4096];
    // No read asks for more than the limit allows, so nothing past it is taken from the socket.
    for (;;) {
        if (!AwaitBytes()) {
            if (owner.limits.IdleClosed)
                owner.limits.IdleClosed(peer);
            return std::nullopt;
        }
        const std::size_t scanned = received.size();
        const std::size_t wanted = std::min(sizeof chunk, ReadAllowance(received.size()));
        asio::error_code ec;
        const std::size_t n = socket.read_some(asio::buffer(chunk, wanted), ec);
        if (ec)
            return std::nullopt;
        received.append(chunk, n);
        const TRequestFrame frame = FrameRequest(received, scanned);
        if (frame.status == TFrameStatus::Complete) {
            received.resize(frame.length);
            return received;
        }
        if (frame.status == TFrameStatus::TooLong)
            return std::nullopt;
    }
}

bool TListener::TImpl::TAccepted::AwaitBytes()
{
    if (owner.limits.IdleTimeout <= std::chrono::milliseconds::zero())
        return true;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{socket.native_handle(), POLLIN, 0};
        const int ready =
            ::poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX)));
        // Readable, closed or failed: the read says which. A shut-down by Stop wakes the poll too.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
    }
}

void TListener::TImpl::TAccepted::Write(std::string_view bytes)
{
    // Throws asio::system_error (a std::runtime_error) when the peer is gone or the socket is shut.
    asio::write(socket, asio::buffer(bytes.data(), bytes.size()));
}

void TListener::TImpl::AcceptNext()
{
    acceptor.async_accept(acceptedPeer, [this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            return; // Stop closed the acceptor
        try {
            if (!ec) {
                // A refused socket is closed as it goes out of scope: nothing read, no thread.
                const TIpv4Address peer = acceptedPeer.address().to_v4().to_uint();
                if (Admitted(peer))
                    Launch(std::move(socket), peer);
            }
            // Threads that have ended are joined as new connections come, and at Stop.
            JoinFinished();
            if (ec)
                RetryAcceptLater();
            else
                AcceptNext();
        } catch (...) {
            RetryAcceptLater();
        }
    });
}

bool TListener::TImpl::Admitted(TIpv4Address peer) const
{
    if (!limits.Admit)
        return true;
    try {
        return limits.Admit(peer);
    } catch (...) {
        return false; // not known to be admitted
    }
}

void TListener::TImpl::RetryAcceptLater()
{
    try {
        retryTimer.expires_after(kAcceptRetryDelay);
        retryTimer.async_wait([this](const asio::error_code &ec) {
            if (!ec && acceptor.is_open())
                AcceptNext();
        });
    } catch (...) {
        // Out of memory even for the timer: accepting ends; Stop still works.
    }
}

void TListener::TImpl::Launch(asio::ip::tcp::socket socket, TIpv4Address peer)
{
    // Whatever fails here closes the socket as it goes out of scope, and the listener goes on.
    auto owned = std::make_unique<TAccepted>(*this, std::move(socket), peer);
    TAccepted &connection = *owned;
    {
        std::lock_guard lock(mutex);
        connections.push_back(std::move(owned));
    }

    pthread_attr_t attributes;
    int rc = pthread_attr_init(&attributes);
    if (rc == 0) {
        rc = pthread_attr_setstacksize(&attributes, stackSize.load());
        if (rc == 0)
            rc = pthread_create(&connection.thread, &attributes, &TImpl::ThreadMain, &connection);
        pthread_attr_destroy(&attributes);
    }
    if (rc != 0) {
        // No thread for this connection (out of threads or memory): close it at once.
        std::lock_guard lock(mutex);
        connections.remove_if([&](const auto &c) { return c.get() == &connection; });
    }
}

void *TListener::TImpl::ThreadMain(void *arg)
{
    auto &connection = *static_cast<TAccepted *>(arg);
    connection.owner.Serve(connection);
    return nullptr;
}

void TListener::TImpl::Serve(TAccepted &connection)
{
    try {
        execute(connection);
    } catch (...) {
        // A failing connection ends only itself.
    }
    bool last = false;
    {
        std::lock_guard lock(mutex);
        asio::error_code ignored;
        connection.socket.close(ignored);
        connection.finished = true;
        finishedSignal.notify_all();
        if (abandoned) {
            --abandonedConnections;
            last = RunningCount() == 0;
        }
    }
    // Nothing here touches the state after the lock is given back, so the last one may free it.
    if (last)
        delete this;
}

void TListener::TImpl::ShutDownOpenConnections()
{
    // A shut-down wakes a read or write blocked on another thread; closing would not.
    std::lock_guard lock(mutex);
    for (auto &connection : connections)
        if (!connection->finished)
            ::shutdown(connection->socket.native_handle(), SHUT_RDWR);
}

std::size_t TListener::TImpl::RunningCount() const
{
    std::size_t running = 0;
    for (const auto &connection : connections)
        if (!connection->finished)
            ++running;
    return running;
}

void TListener::TImpl::JoinFinished()
{
    std::list<std::unique_ptr<TAccepted>> ended;
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if ((*it)->finished)
                ended.splice(ended.end(), connections, it);
            it = next;
        }
    }
    // A finished thread is past its last use of the mutex; joining only waits for it to return.
    for (auto &connection : ended)
        pthread_join(connection->thread, nullptr);
}

TListener::TListener(TExecute execute, TConnectionLimits limits)
    : impl_(std::make_unique<TImpl>(std::move(execute), std::move(limits)))
{
}

TListener::~TListener()
{
    TImpl &d = *impl_;
    // Connections a Stop has already waited the full limit for are not waited for again.
    if (!d.gaveUp) {
        try {
            Stop();
        } catch (...) {
        }
    }
    std::unique_lock lock(d.mutex);
    const std::size_t running = d.RunningCount();
    if (running == 0) {
        lock.unlock();
        d.JoinFinished();
        return;
    }
    // Their sockets are shut down; they end when their routine returns, and nobody joins them.
    for (const auto &connection : d.connections)
        pthread_detach(connection->thread);
    d.abandoned = true;
    abandonedConnections += running;
    lock.unlock();
    static_cast<void>(impl_.release()); // the last of them frees it
}

void TListener::SetPort(int port)
{
    impl_->port = port;
}

int TListener::Port() const
{
    return impl_->port;
}

bool TListener::Active() const
{
    return impl_->acceptThread.joinable();
}

void TListener::Start()
{
    TImpl &d = *impl_;
    if (d.acceptThread.joinable())
        return;
    if (d.port < 1 || d.port > 65535)
        throw std::runtime_error(PortText(d.port) + "the port must be between 1 and 65535.");

    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<unsigned short>(d.port));
    asio::error_code ec;
    d.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        d.acceptor.set_option(asio::socket_base::reuse_address(true), ec); // a restart finds the port free
    if (!ec)
        d.acceptor.bind(endpoint, ec);
    if (!ec)
        d.acceptor.listen(kListenBacklog, ec);
    if (ec) {
        asio::error_code ignored;
        d.acceptor.close(ignored);
        if (ec == asio::error::address_in_use)
            throw std::runtime_error(PortText(d.port) + "the port is already in use by another program.");
        throw std::runtime_error(PortText(d.port) + ec.message() + ".");
    }

    try {
        d.io.restart();
        d.AcceptNext();
        d.acceptThread = std::thread([&d] { d.io.run(); });
        d.gaveUp = false;
    } catch (const std::exception &e) {
        asio::error_code ignored;
        d.acceptor.close(ignored);
        throw std::runtime_error(PortText(d.port) + e.what() + ".");
    }
}

void TListener::Stop()
{
    TImpl &d = *impl_;
    if (d.acceptThread.joinable()) {
        // Closing the acceptor on its own thread ends the pending accept, and with it the run.
        asio::post(d.io, [&d] {
            asio::error_code ignored;
            d.acceptor.close(ignored);
            d.retryTimer.cancel();
        });
        d.acceptThread.join();
    }

    d.ShutDownOpenConnections();
    std::size_t running = 0;
    {
        std::unique_lock lock(d.mutex);
        const auto deadline = std::chrono::steady_clock::now() + kStopWaitLimit;
        while ((running = d.RunningCount()) != 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            d.finishedSignal.wait_until(lock, std::min(now + kStopLookInterval, deadline));
        }
    }
    d.JoinFinished();
    d.gaveUp = running != 0;
    if (running != 0)
        throw std::runtime_error("Could not stop the listener on port " + std::to_string(d.port) + ": " +
                                 std::to_string(running) + (running == 1 ? " connection is" : " connections are") +
                                 " still being served after 5 seconds.");
}

std::size_t TListener::ConnectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->RunningCount();
}

std::size_t TListener::AbandonedConnectionCount()
{
    return abandonedConnections;
}

void TListener::SetConnectionStackSize(std::size_t bytes)
{
    impl_->stackSize = bytes;
}

} // namespace platform
