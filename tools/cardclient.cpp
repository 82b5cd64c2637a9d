// cardclient: sends one request to a card interface host and prints its reply.
//
//   cardclient [--host H] [--port P] [--timeout S] write CARDNO [CHANNEL]
//   cardclient [--host H] [--port P] [--timeout S] read [READFLAG [CHANNEL]]
//   cardclient [--host H] [--port P] [--timeout S] send FILE      (FILE "-": standard input)
//
// The request goes out as its bytes and one zero byte; the reply is printed without its zero
// byte, followed by a line end. Exit status: 0 reply received, 1 no reply (the host closed the
// connection without a complete one, or the wait timed out), 2 usage, 3 cannot connect or send.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kUsage =
    "usage: cardclient [--host HOST] [--port PORT] [--timeout SECONDS] COMMAND\n"
    "commands:\n"
    "  write CARDNO [CHANNEL]    write a member card number (WriteMemberCard)\n"
    "  read [READFLAG [CHANNEL]] read a member card (ReadMemberCard; READFLAG defaults to 0)\n"
    "  send FILE                 send the request text in FILE as it is; FILE - reads standard input\n"
    "defaults: --host 127.0.0.1 --port 8883 --timeout 30 (0 waits without limit)\n";

std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string WriteRequest(const std::string &cardNo, const std::string *channel)
{
    std::string text = "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID><CardNo>" + Escape(cardNo) +
                       "</CardNo><Extra1></Extra1><Extra2></Extra2><Extra3></Extra3>";
    if (channel)
        text += "<Channel>" + Escape(*channel) + "</Channel>";
    return text + "</MemberRequest>";
}

std::string ReadRequest(const std::string &readFlag, const std::string *channel)
{
    std::string text =
        "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID><ReadFlag>" + Escape(readFlag) + "</ReadFlag>";
    if (channel)
        text += "<Channel>" + Escape(*channel) + "</Channel>";
    return text + "</MemberRequest>";
}

int Connect(const std::string &host, const std::string &port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        std::cerr << "cardclient: " << host << ":" << port << ": " << ::gai_strerror(rc) << "\n";
        return -1;
    }
    int fd = -1;
    int lastError = 0;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        lastError = errno;
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        std::cerr << "cardclient: cannot connect to " << host << ":" << port << ": " << std::strerror(lastError)
                  << "\n";
    return fd;
}

bool SendAll(int fd, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the zero byte; false when the host closes first or the time runs out.
bool ReadReply(int fd, int timeoutSeconds, std::string &reply)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            wait = static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        const char *end = static_cast<const char *>(std::memchr(buffer, '\0', static_cast<std::size_t>(n)));
        if (end) {
            reply.append(buffer, static_cast<std::size_t>(end - buffer));
            return true;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ParseNumber(const std::string &text, int low, int high, int &value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size() && value >= low && value <= high;
    } catch (...) {
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::string host = "127.0.0.1", port = "8883";
    int timeout = 30;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= args.size()) {
            std::cerr << kUsage;
            return 2;
        }
        int number = 0;
        if (args[i] == "--host")
            host = args[++i];
        else if (args[i] == "--port" && ParseNumber(args[i + 1], 1, 65535, number))
            port = args[++i];
        else if (args[i] == "--timeout" && ParseNumber(args[i + 1], 0, 86400, number))
            timeout = number, ++i;
        else {
            std::cerr << "cardclient: bad option " << args[i] << " " << args[i + 1] << "\n" << kUsage;
            return 2;
        }
    }
    const std::vector<std::string> command(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

    std::string request;
    if (!command.empty() && command[0] == "write" && (command.size() == 2 || command.size() == 3)) {
        request = WriteRequest(command[1], command.size() == 3 ? &command[2] : nullptr);
    } else if (!command.empty() && command[0] == "read" && command.size() <= 3) {
        request = ReadRequest(command.size() >= 2 ? command[1] : "0", command.size() == 3 ? &command[2] : nullptr);
    } else if (command.size() == 2 && command[0] == "send") {
        std::ostringstream text;
        if (command[1] == "-") {
            text << std::cin.rdbuf();
        } else {
            std::ifstream in(command[1], std::ios::binary);
            if (!in) {
                std::cerr << "cardclient: cannot read " << command[1] << "\n";
                return 2;
            }
            text << in.rdbuf();
        }
        request = text.str();
    } else {
        std::cerr << kUsage;
        return 2;
    }

    const int fd = Connect(host, port);
    if (fd < 0)
        return 3;
    request += '\0';
    if (!SendAll(fd, request)) {
        std::cerr << "cardclient: sending failed: " << std::strerror(errno) << "\n";
        ::close(fd);
        return 3;
    }
    std::string reply;
    const bool complete = ReadReply(fd, timeout, reply);
    ::close(fd);
    if (!complete) {
        if (!reply.empty())
            std::cout << reply << "\n";
        std::cerr << "cardclient: no reply\n";
        return 1;
    }
    std::cout << reply << "\n";
    return 0;
}
