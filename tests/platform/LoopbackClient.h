#pragma once
// A blocking client over the loopback interface for protocol tests. Every wait has a generous
// limit, so that a faulty server fails the test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testing_support {

class TLoopbackClient {
  public:
    // Connects to 127.0.0.1 on the port, from the given loopback address when there is one (Linux
    // routes all of 127.0.0.0/8 to the loopback interface); throws when nothing accepts.
    explicit TLoopbackClient(int port, const char *from = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (fd_ >= 0 && from) {
            ::inet_pton(AF_INET, from, &address.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                Close();
                throw std::runtime_error(std::string("cannot bind to ") + from);
            }
        }
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            Close();
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
        }
    }
    ~TLoopbackClient() { Close(); }
    TLoopbackClient(const TLoopbackClient &) = delete;
    TLoopbackClient &operator=(const TLoopbackClient &) = delete;

    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // No more bytes from this side; the connection stays open for reading.
    void ShutdownSend() { ::shutdown(fd_, SHUT_WR); }

    // Everything the server sends until it closes the connection; nothing when it keeps the
    // connection open past the limit.
    std::optional<std::string> ReadToClose(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return received; // closed (or reset) by the server
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // True when during the wait nothing arrives and the server does not close the connection.
    bool StaysSilent(std::chrono::milliseconds wait)
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
    }

    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

} // namespace testing_support
