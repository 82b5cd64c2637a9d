// The bare baseline server for the benchmarks: the protocol's framing (read to the zero byte,
// 16,384-byte limit, reply and a zero byte in one write, close), a new thread per connection and
// the same number of log appends per request as the member-card program, but no XML, no handler
// and no device. What the program costs beyond this is the cost of its own work.

#include "common/LogFileUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kLimit = 16384;
constexpr int kLogAppends = 4; // receipt, reader open, card outcome, handler outcome

const char kReply[] = "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>"
                      "写卡成功</ResultMessage><CardNo>12345678</CardNo><ExpireDate></ExpireDate><GuestName>"
                      "</GuestName><Score></Score><Password></Password></DoorResponse>";

void Serve(int fd, host::TLogFile &log)
{
    std::string request;
    char buffer[4096];
    bool framed = false;
    while (!framed) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
        const std::size_t zero = request.find('\0');
        if (zero != std::string::npos) {
            request.resize(zero);
            framed = request.size() <= kLimit;
            break;
        }
        if (request.size() > kLimit)
            break;
    }
    if (framed) {
        log.Write("收到消息: \r\n" + request);
        for (int i = 1; i < kLogAppends; ++i)
            log.Write("baseline entry");
        ::send(fd, kReply, sizeof kReply, MSG_NOSIGNAL); // the terminating zero goes with it
    }
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: baseline PORT LOGFILE\n");
        return 2;
    }
    host::TLogFile log(argv[2]);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listener, 15) != 0) {
        std::perror("baseline");
        return 1;
    }
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        try {
            std::thread(Serve, fd, std::ref(log)).detach();
        } catch (...) {
            ::close(fd);
        }
    }
}
