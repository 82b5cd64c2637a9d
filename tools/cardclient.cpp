// cardclient: sends one request to a card interface host and prints its reply.
//
//   cardclient [--host H] [--port P] [--timeout S] write CARDNO [CHANNEL]          member card
//   cardclient [--host H] [--port P] [--timeout S] read [READFLAG [CHANNEL]]       member card
//   cardclient [--host H] [--port P] [--timeout S] issue --room NO --checkin "D T" --checkout "D T"
//              [--register-id ID] [--building CODE] [--floor CODE] [--guest NAME] [--copy]  door lock
//   cardclient [--host H] [--port P] [--timeout S] readcard | erase                 door lock
//   cardclient [--host H] [--port P] [--timeout S] scan                             police
//   cardclient [--host H] [--port P] [--timeout S] send FILE      (FILE "-": standard input)
//
// Without --port the command's kind picks the port: 8883 member card (and send), 8886 door lock,
// 8885 police. The request goes out as its bytes and one zero byte; the reply is printed without
// its zero byte, followed by a line end. Exit status: 0 reply received, 1 no reply (the host
// closed the connection without a complete one, or the wait timed out), 2 usage, 3 cannot connect
// or send.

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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const kUsage =
    "usage: cardclient [--host HOST] [--port PORT] [--timeout SECONDS] COMMAND\n"
    "member card commands (port 8883):\n"
    "  write CARDNO [CHANNEL]    write a member card number (WriteMemberCard)\n"
    "  read [READFLAG [CHANNEL]] read a member card (ReadMemberCard; READFLAG defaults to 0)\n"
    "door lock commands (port 8886):\n"
    "  issue --room NO --checkin \"YYYY-MM-DD HH:MM:SS\" --checkout \"YYYY-MM-DD HH:MM:SS\"\n"
    "        [--register-id ID] [--building CODE] [--floor CODE] [--guest NAME] [--copy]\n"
    "                            issue a room card (IssueCard; --copy: a copy of the room's card)\n"
    "  readcard                  read a room card (ReadCard)\n"
    "  erase                     erase a room card (EraseCard)\n"
    "police commands (port 8885):\n"
    "  scan                      ask for the guest being registered (ScanGuest)\n"
    "any kind (port 8883):\n"
    "  send FILE                 send the request text in FILE as it is; FILE - reads standard input\n"
    "defaults: --host 127.0.0.1 --port the command's port above --timeout 30 (0 waits without limit)\n";

using TRequest = std::optional<std::string>; // nothing after a usage error, which is already reported

TRequest Usage()
{
    std::cerr << kUsage;
    return std::nullopt;
}

TRequest UsageError(const std::string &message)
{
    std::cerr << "cardclient: " << message << "\n";
    return Usage();
}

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

std::string Element(const std::string &name, const std::string &value)
{
    return "<" + name + ">" + Escape(value) + "</" + name + ">";
}

TRequest WriteRequest(const std::vector<std::string> &args)
{
    if (args.empty() || args.size() > 2)
        return Usage();
    std::string text = "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID>" + Element("CardNo", args[0]) +
                       "<Extra1></Extra1><Extra2></Extra2><Extra3></Extra3>";
    if (args.size() == 2)
        text += Element("Channel", args[1]);
    return text + "</MemberRequest>";
}

TRequest ReadRequest(const std::vector<std::string> &args)
{
    if (args.size() > 2)
        return Usage();
    std::string text = "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID>" +
                       Element("ReadFlag", args.empty() ? "0" : args[0]);
    if (args.size() == 2)
        text += Element("Channel", args[1]);
    return text + "</MemberRequest>";
}

TRequest SendRequest(const std::vector<std::string> &args)
{
    if (args.size() != 1)
        return Usage();
    std::ostringstream text;
    if (args[0] == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(args[0], std::ios::binary);
        if (!in) {
            std::cerr << "cardclient: cannot read " << args[0] << "\n";
            return std::nullopt;
        }
        text << in.rdbuf();
    }
    return text.str();
}

TRequest FixedRequest(const std::vector<std::string> &args, const char *request)
{
    if (!args.empty())
        return Usage();
    return request;
}

struct TIssueCard {
    std::optional<std::string> registerId, building, floor, room, guest, checkIn, checkOut;
    bool copy = false;
};

struct TIssueOption {
    const char *name;
    std::optional<std::string> TIssueCard::*value;
    bool required;
};

const TIssueOption kIssueOptions[] = {
    {"--register-id", &TIssueCard::registerId, false},
    {"--building", &TIssueCard::building, false},
    {"--floor", &TIssueCard::floor, false},
    {"--room", &TIssueCard::room, true},
    {"--guest", &TIssueCard::guest, false},
    {"--checkin", &TIssueCard::checkIn, true},
    {"--checkout", &TIssueCard::checkOut, true},
};

// "YYYY-MM-DD HH:MM:SS" as the date and the time of day, which the request carries apart; the
// host reads them, so only the one blank between them is checked here.
bool SplitDateTime(const std::string &text, std::string &date, std::string &time)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == text.size() ||
        text.find(' ', blank + 1) != std::string::npos)
        return false;
    date = text.substr(0, blank);
    time = text.substr(blank + 1);
    return true;
}

// The host reads IssueCard's children by position: 1 register id, 2 building, 3 floor, 4 room,
// 5 guest, 6 and 7 check-in date and time, 8 and 9 check-out date and time, 10 copy flag.
TRequest IssueRequest(const std::vector<std::string> &args)
{
    TIssueCard card;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--copy") {
            card.copy = true;
            continue;
        }
        const TIssueOption *option = nullptr;
        for (const TIssueOption &known : kIssueOptions)
            if (args[i] == known.name)
                option = &known;
        if (!option)
            return UsageError("issue: bad option " + args[i]);
        if (i + 1 >= args.size())
            return UsageError("issue: " + args[i] + " needs a value");
        card.*option->value = args[++i];
    }
    for (const TIssueOption &option : kIssueOptions)
        if (option.required && !(card.*option.value))
            return UsageError(std::string("issue: ") + option.name + " is missing");
    std::string checkInDate, checkInTime, checkOutDate, checkOutTime;
    if (!SplitDateTime(*card.checkIn, checkInDate, checkInTime))
        return UsageError("issue: --checkin wants \"YYYY-MM-DD HH:MM:SS\"");
    if (!SplitDateTime(*card.checkOut, checkOutDate, checkOutTime))
        return UsageError("issue: --checkout wants \"YYYY-MM-DD HH:MM:SS\"");
    return "<DoorlockRequest type=\"IssueCard\"><RequestID></RequestID>" +
           Element("RegisterId", card.registerId.value_or("")) + Element("BuildingCode", card.building.value_or("")) +
           Element("FloorCode", card.floor.value_or("")) + Element("RoomNo", *card.room) +
           Element("GuestName", card.guest.value_or("")) + Element("CheckInDate", checkInDate) +
           Element("CheckInTime", checkInTime) + Element("CheckOutDate", checkOutDate) +
           Element("CheckOutTime", checkOutTime) + Element("IsCopy", card.copy ? "1" : "0") + "</DoorlockRequest>";
}

struct TCommand {
    const char *name;
    const char *port; // the default port of the kind that serves it
    TRequest (*request)(const std::vector<std::string> &args);
};

const TCommand kCommands[] = {
    {"write", "8883", WriteRequest},
    {"read", "8883", ReadRequest},
    {"send", "8883", SendRequest},
    {"issue", "8886", IssueRequest},
    {"readcard", "8886",
     [](const std::vector<std::string> &args) {
         return FixedRequest(args, "<DoorlockRequest type=\"ReadCard\"><RequestID></RequestID></DoorlockRequest>");
     }},
    {"erase", "8886",
     [](const std::vector<std::string> &args) {
         return FixedRequest(args, "<DoorlockRequest type=\"EraseCard\"><RequestID></RequestID></DoorlockRequest>");
     }},
    {"scan", "8885",
     [](const std::vector<std::string> &args) {
         return FixedRequest(args, "<PoliceRequest type=\"ScanGuest\"></PoliceRequest>");
     }},
};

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
    std::string host = "127.0.0.1", port; // no port: the command's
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

    const TCommand *command = nullptr;
    for (const TCommand &known : kCommands)
        if (i < args.size() && args[i] == known.name)
            command = &known;
    if (!command) {
        std::cerr << kUsage;
        return 2;
    }
    std::optional<std::string> request =
        command->request(std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
    if (!request)
        return 2;
    if (port.empty())
        port = command->port;

    const int fd = Connect(host, port);
    if (fd < 0)
        return 3;
    *request += '\0';
    if (!SendAll(fd, *request)) {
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
