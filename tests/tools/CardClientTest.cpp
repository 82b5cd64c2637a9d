// cardclient run as a program against a small loopback server that keeps the bytes it receives:
// each command's exact request, the port it picks by itself, and its exit status for a reply, no
// reply, nobody listening and a usage error.

#include "tests/common/FreePort.h"
#include "tests/common/ProgramHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// Accepts connections on 127.0.0.1 and keeps what each sends up to and with its zero byte; it
// answers with the reply and a zero byte, or closes without an answer when there is no reply.
class TRecordingServer {
  public:
    // Port 0 takes any free port; Bound() is false when the port is taken.
    TRecordingServer(int port, std::optional<std::string> reply) : reply_(std::move(reply))
    {
        // The listening socket; if any step from here to getsockname fails, the constructor
        // returns with port_ still 0 and no thread, so Bound() is false and Stop() finds nothing
        // to join.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets the fixed kind ports be bound again right after the previous row's
        // server closed them, while old connections on them still linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // With port 0 the kernel picks the port, and getsockname below reads back which one, e.g.
        // 0 in, some free port such as 40123 out.
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        // port_ is set only after bind, listen and getsockname all succeeded, which is what
        // Bound() relies on.
        port_ = ntohs(address.sin_port);
        // The thread starts last, once fd_, reply_ and port_ hold their final values, since Serve
        // reads them without locking.
        thread_ = std::thread([this] { Serve(); });
    }

    // Stop() joins the thread before the socket is closed, so Serve never polls a closed or reused
    // descriptor; calling Stop() earlier is fine, as the second call finds the thread no longer
    // joinable.
    ~TRecordingServer()
    {
        Stop();
        ::close(fd_);
    }

    TRecordingServer(const TRecordingServer &) = delete;
    TRecordingServer &operator=(const TRecordingServer &) = delete;

    bool Bound() const { return port_ != 0; }
    int Port() const { return port_; }

    // Serves the connections still waiting, then stops; what every connection sent, in order.
    const std::vector<std::string> &Stop()
    {
        // Serve only notices the flag at the top of its loop, so a connection already queued is
        // still accepted and recorded before it returns.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        // received_ is read only after the join, so the test thread never races Serve's push_back;
        // an unbound server returns an empty list.
        return received_;
    }

  private:
    void Serve()
    {
        for (;;) {
            // Read before the look, so that a connection made before the stop is still served.
            const bool stopping = stop_;
            pollfd waiting{fd_, POLLIN, 0};
            // A 20 ms wait: with nothing pending the loop ends only when the stop was already seen
            // before this poll, otherwise it keeps waiting; a poll error is treated like a
            // timeout.
            if (::poll(&waiting, 1, 20) <= 0) {
                if (stopping)
                    return;
                continue;
            }
            // A failed accept is skipped rather than ending the loop, so one bad connection does
            // not stop the server.
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // Every accepted connection adds exactly one entry, even an empty one when the client
            // closed without sending a byte.
            received_.push_back(ReadRequest(connection));
            // With no reply the connection is closed unanswered, which the status-1 test uses as a
            // host that hangs up.
            if (reply_) {
                // The zero byte marks the end of the reply, the same framing the client uses for
                // its request.
                const std::string bytes = *reply_ + '\0';
                (void)::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        }
    }

    // Up to and with the zero byte, or what came before the peer closed or went quiet for 10 s.
    static std::string ReadRequest(int connection)
    {
        // Reading one byte at a time stops exactly at the zero byte, so nothing after it is taken
        // into the recorded request.
        std::string bytes;
        char c = 0;
        pollfd readable{connection, POLLIN, 0};
        // The 10 s poll is per byte; recv returning 0 on close or an error ends the loop with what
        // was read so far.
        while (::poll(&readable, 1, 10000) > 0 && ::recv(connection, &c, 1, 0) == 1) {
            bytes += c;
            if (c == '\0')
                break;
        }
        return bytes;
    }

    int fd_ = -1;
    int port_ = 0;
    std::optional<std::string> reply_;
    // Atomic because the test thread writes it while Serve reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Written only by the Serve thread until Stop() has joined it.
    std::vector<std::string> received_;
};

// The reply is expected back on standard output unchanged plus a newline, non-ASCII text included.
const std::string kReply = "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>"
                           "<ResultMessage>发卡成功</ResultMessage><CardNo>1</CardNo></DoorResponse>";

// The arguments are appended as one command line, with the quotes and redirections that the rows
// carry.
std::string Client(const std::string &arguments)
{
    return std::string(CARDCLIENT_EXE) + " " + arguments;
}

struct TRequestCase {
    const char *name;
    const char *arguments; // after --port
    // The test adds the zero byte itself when comparing with what the server recorded.
    std::string request;   // the bytes before the zero byte
};

// Each row's name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
std::string Name(const ::testing::TestParamInfo<TRequestCase> &info)
{
    return info.param.name;
}

// Shows the row's command line in test listings.
void PrintTo(const TRequestCase &row, std::ostream *os)
{
    *os << row.arguments;
}

class RequestTest : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(RequestTest, SendsTheRequestAndPrintsTheReply)
{
    TRecordingServer server(0, kReply);
    ASSERT_TRUE(server.Bound());
    // An explicit --port sends the request to this test's own server instead of a kind's default
    // port.
    const auto [output, status] =
        RunCommand(Client("--port " + std::to_string(server.Port()) + " " + GetParam().arguments));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, kReply + "\n");
    // Exactly one connection, carrying the request and its zero byte; Stop() also waits until that
    // connection was served.
    EXPECT_EQ(server.Stop(), std::vector<std::string>{GetParam().request + '\0'});
}

// Shared by both issue rows.
const std::string kIssuePrefix = "<DoorlockRequest type=\"IssueCard\"><RequestID></RequestID>";

// The rows show that &, < and > are escaped, that a channel appears only when given, and that
// issue splits each 'date time' value at its blank, e.g. '2024-05-01 14:00' into 2024-05-01 and
// 14:00, leaving options not given empty and IsCopy 0.
INSTANTIATE_TEST_SUITE_P(
    Commands, RequestTest,
    ::testing::Values(
        TRequestCase{"write", "write 12345678",
                     "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID><CardNo>12345678</CardNo>"
                     "<Extra1></Extra1><Extra2></Extra2><Extra3></Extra3></MemberRequest>"},
        TRequestCase{"write_channel", "write 'a&b' 2",
                     "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID><CardNo>a&amp;b</CardNo>"
                     "<Extra1></Extra1><Extra2></Extra2><Extra3></Extra3><Channel>2</Channel></MemberRequest>"},
        TRequestCase{"read", "read",
                     "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID><ReadFlag>0</ReadFlag>"
                     "</MemberRequest>"},
        TRequestCase{"read_flag_channel", "read 1 3",
                     "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID><ReadFlag>1</ReadFlag>"
                     "<Channel>3</Channel></MemberRequest>"},
        TRequestCase{"send_standard_input", "send - < /dev/null", ""},
        TRequestCase{"issue_every_field",
                     "issue --register-id R7 --building 00 --floor 01 --room 01 --guest '张三 & <Li>' "
                     "--checkin '2024-05-01 14:00:00' --checkout '2024-05-02 12:00:00' --copy",
                     kIssuePrefix +
                         "<RegisterId>R7</RegisterId><BuildingCode>00</BuildingCode><FloorCode>01</FloorCode>"
                         "<RoomNo>01</RoomNo><GuestName>张三 &amp; &lt;Li&gt;</GuestName>"
                         "<CheckInDate>2024-05-01</CheckInDate><CheckInTime>14:00:00</CheckInTime>"
                         "<CheckOutDate>2024-05-02</CheckOutDate><CheckOutTime>12:00:00</CheckOutTime>"
                         "<IsCopy>1</IsCopy></DoorlockRequest>"},
        TRequestCase{"issue_required_only_in_any_order",
                     "issue --checkout '2024-05-02 12:00' --room 808 --checkin '2024-05-01 14:00'",
                     kIssuePrefix + "<RegisterId></RegisterId><BuildingCode></BuildingCode><FloorCode></FloorCode>"
                                    "<RoomNo>808</RoomNo><GuestName></GuestName>"
                                    "<CheckInDate>2024-05-01</CheckInDate><CheckInTime>14:00</CheckInTime>"
                                    "<CheckOutDate>2024-05-02</CheckOutDate><CheckOutTime>12:00</CheckOutTime>"
                                    "<IsCopy>0</IsCopy></DoorlockRequest>"},
        TRequestCase{"readcard", "readcard",
                     "<DoorlockRequest type=\"ReadCard\"><RequestID></RequestID></DoorlockRequest>"},
        TRequestCase{"erase", "erase", "<DoorlockRequest type=\"EraseCard\"><RequestID></RequestID></DoorlockRequest>"},
        TRequestCase{"scan", "scan", "<PoliceRequest type=\"ScanGuest\"></PoliceRequest>"}),
    Name);

// Listening on the kinds' own ports could only clash with a host running on this machine: the
// other tests listen on ports the system hands out, which never are these. The rows run one after
// the other in this one test, so that they never wait for each other's ports.
TEST(CardClientTest, CommandWithoutPortGoesToItsKindsPort)
{
    const struct {
        const char *arguments;
        int port;
    } rows[] = {
        {"write 1", 8883},
        {"read", 8883},
        {"send - < /dev/null", 8883},
        {"issue --room 1 --checkin '2024-05-01 14:00:00' --checkout '2024-05-02 12:00:00'", 8886},
        {"readcard", 8886},
        {"erase", 8886},
        {"scan", 8885},
    };
    // The three ports the rows expect, one server on each for every row, so a request sent to the
    // wrong kind is seen.
    const int kindPorts[] = {8883, 8886, 8885};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments);
        // Created inside the loop so each row's servers are destroyed, and their ports released,
        // before the next row binds them again.
        std::vector<std::unique_ptr<TRecordingServer>> servers;
        for (int port : kindPorts) {
            servers.push_back(std::make_unique<TRecordingServer>(port, kReply));
            // Skipping returns from the whole test, so later rows are not run either; servers
            // already made are destroyed on the way out.
            if (!servers.back()->Bound())
                GTEST_SKIP() << "port " << port << " is taken";
        }
        const auto [output, status] = RunCommand(Client(row.arguments));
        EXPECT_EQ(status, 0);
        // Only the row's own port may see one connection, e.g. scan gives 1 on 8885 and 0 on 8883
        // and 8886.
        for (std::size_t i = 0; i < servers.size(); ++i)
            EXPECT_EQ(servers[i]->Stop().size(), kindPorts[i] == row.port ? 1u : 0u) << "port " << kindPorts[i];
    }
}

struct TUsageCase {
    const char *name;
    // A std::string here because the rows are built by concatenating the date options.
    std::string arguments; // after --port
};

std::string UsageName(const ::testing::TestParamInfo<TUsageCase> &info)
{
    return info.param.name;
}

void PrintTo(const TUsageCase &row, std::ostream *os)
{
    *os << row.arguments;
}

class UsageErrorTest : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(UsageErrorTest, EndsWithStatus2AndSendsNothing)
{
    TRecordingServer server(0, kReply);
    ASSERT_TRUE(server.Bound());
    const auto [output, status] =
        RunCommand(Client("--port " + std::to_string(server.Port()) + " " + GetParam().arguments + " 2>/dev/null"));
    // Error text goes to /dev/null; only standard output is compared, and it must stay empty.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(output, "");
    // No connection at all, so the arguments are rejected before anything is sent.
    EXPECT_TRUE(server.Stop().empty());
}

// Valid dates shared by the rows, so each row breaks exactly one rule: a missing, unknown or stray
// part, a date without time, a T separator or two blanks.
const std::string kCheckIn = " --checkin '2024-05-01 14:00:00'";
const std::string kCheckOut = " --checkout '2024-05-02 12:00:00'";

INSTANTIATE_TEST_SUITE_P(
    Commands, UsageErrorTest,
    ::testing::Values(
        TUsageCase{"no_command", ""}, TUsageCase{"unknown_command", "issuecard"},
        TUsageCase{"issue_without_room", "issue" + kCheckIn + kCheckOut},
        TUsageCase{"issue_without_checkin", "issue --room 1" + kCheckOut},
        TUsageCase{"issue_without_checkout", "issue --room 1" + kCheckIn},
        TUsageCase{"issue_option_without_value", "issue" + kCheckIn + kCheckOut + " --room"},
        TUsageCase{"issue_unknown_option", "issue --room 1" + kCheckIn + kCheckOut + " --rooms 2"},
        TUsageCase{"issue_stray_argument", "issue --room 1" + kCheckIn + kCheckOut + " 2"},
        TUsageCase{"issue_checkin_without_time", "issue --room 1 --checkin 2024-05-01" + kCheckOut},
        TUsageCase{"issue_checkout_with_t", "issue --room 1" + kCheckIn + " --checkout 2024-05-02T12:00:00"},
        TUsageCase{"issue_checkin_two_blanks", "issue --room 1 --checkin '2024-05-01  14:00:00'" + kCheckOut},
        TUsageCase{"readcard_with_argument", "readcard 1"}, TUsageCase{"erase_with_argument", "erase 1"},
        TUsageCase{"scan_with_argument", "scan 1"}),
    UsageName);

TEST(CardClientTest, HostClosingWithoutReplyEndsWithStatus1)
{
    // No reply: the server reads the request and closes, which must end the client with status 1
    // and no output.
    TRecordingServer server(0, std::nullopt);
    ASSERT_TRUE(server.Bound());
    const auto [output, status] = RunCommand(Client("--port " + std::to_string(server.Port()) + " erase 2>/dev/null"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
    EXPECT_EQ(server.Stop().size(), 1u);
}

TEST(CardClientTest, NobodyListeningEndsWithStatus3)
{
    // No server is started here, so connecting to the port FreePort gives meets nobody listening.
    const auto [output, status] = RunCommand(Client("--port " + std::to_string(FreePort()) + " scan 2>/dev/null"));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(output, "");
}

} // namespace
