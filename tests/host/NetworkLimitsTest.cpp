// The server's network limits over real loopback sockets, read from Option.ini as at start-up:
// clients outside the allow-list are shut out at the accept, and a connection that does not
// deliver its whole request in time is closed; each is logged.

#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "common/SysOptionUnit.h"
#include "host/InterfaceServer.h"
#include "platform/DateTime.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::string_literals;
using namespace std::chrono_literals;
using namespace testing_support;

namespace {

const std::string kStamp = "2026-12-15 09:05:07 ";

// Handlers made and requests handled, by every connection; the handler answers "re:" and the
// text after the delay.
struct TCounts {
    std::atomic<int> made{0}, handled{0};
    std::chrono::milliseconds delay{0};
};

class TCountingHandler : public host::TMessageHandler {
  public:
    explicit TCountingHandler(TCounts &counts) : counts_(counts) { ++counts_.made; }
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override
    {
        ++counts_.handled;
        std::this_thread::sleep_for(counts_.delay);
        platform::SendReply(Connection, "re:" + RequestText);
    }

  private:
    TCounts &counts_;
};

class NetworkLimitsTest : public ::testing::Test {
  protected:
    NetworkLimitsTest()
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
        settings.MemberPortNo = FreePort();
        kind.PortNo = &host::TSysOption::MemberPortNo;
        kind.CreateHandler = [this] { return std::make_unique<TCountingHandler>(counts); };
    }
    ~NetworkLimitsTest() override
    {
        server.reset();
        platform::SetClock(nullptr);
    }

    // Serves with the [Network] section given, loaded from the settings file.
    void Start(const std::string &network)
    {
        WriteFile(settings.FileName, "[SysOption]\r\nPassword=x\r\n[Network]\r\n" + network);
        server = std::make_unique<host::TInterfaceServer>(kind, settings,
                                                          host::TNetworkOption::Load(settings.FileName, log), log);
        server->Start();
    }

    int Port() const { return settings.MemberPortNo; }
    std::string Log() const { return ReadFile(log.FileName()); }

    TTempDir dir;
    host::TSysOption settings{dir.File("Option.ini")};
    host::TLogFile log{dir.File("test.LOG")};
    TCounts counts;
    host::TInterfaceKind kind;
    std::unique_ptr<host::TInterfaceServer> server;
};

struct TAllowCase {
    const char *name;
    std::string network;
    std::vector<const char *> served, refused; // client addresses
    std::string log;                           // entries without their stamps, each ending CR LF
};

void PrintTo(const TAllowCase &c, std::ostream *os)
{
    *os << c.name;
}

class AllowedClientsTest : public NetworkLimitsTest, public ::testing::WithParamInterface<TAllowCase> {};

TEST_P(AllowedClientsTest, OnlyAdmittedClientsAreServed)
{
    const TAllowCase &c = GetParam();
    Start(c.network);
    for (const char *from : c.served) {
        SCOPED_TRACE(from);
        TLoopbackClient client(Port(), from);
        client.Send("<Q/>\0"s);
        EXPECT_EQ(client.ReadToClose(), "re:<Q/>\0"s);
    }
    for (const char *from : c.refused) {
        SCOPED_TRACE(from);
        // Closed without a reply: its request is never read.
        TLoopbackClient client(Port(), from);
        client.Send("<Q/>\0"s);
        EXPECT_EQ(client.ReadToClose(), "");
        // Closed at once: nothing has to be sent first.
        TLoopbackClient silent(Port(), from);
        EXPECT_EQ(silent.ReadToClose(), "");
    }
    // A refused connection has no handler: the connection routine never ran for it.
    EXPECT_EQ(counts.made, int(c.served.size()));
    EXPECT_EQ(counts.handled, int(c.served.size()));

    std::string expected;
    for (std::size_t start = 0, end; (end = c.log.find("\r\n", start)) != std::string::npos; start = end + 2)
        expected += kStamp + c.log.substr(start, end + 2 - start);
    EXPECT_EQ(Log(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllowedClientsTest,
    ::testing::Values(
        TAllowCase{"OneAddress",
                   "AllowedClients=127.0.0.2\r\n",
                   {"127.0.0.2"},
                   {"127.0.0.1"},
                   "Connection from 127.0.0.1 refused: not in [Network] AllowedClients\r\n"
                   "Connection from 127.0.0.1 refused: not in [Network] AllowedClients\r\n"},
        TAllowCase{"Range",
                   "AllowedClients=127.0.0.0/30\r\n",
                   {"127.0.0.1", "127.0.0.2"},
                   {"127.0.0.5"},
                   "Connection from 127.0.0.5 refused: not in [Network] AllowedClients\r\n"
                   "Connection from 127.0.0.5 refused: not in [Network] AllowedClients\r\n"},
        TAllowCase{
            "ListWithATypoIsOff",
            "AllowedClients=127.0.0.2, 127.0.0.300\r\n",
            {"127.0.0.1", "127.0.0.5"},
            {},
            "[Network] AllowedClients: \"127.0.0.300\" is not an IPv4 address or range; the allow-list is off\r\n"},
        TAllowCase{"NoList", "", {"127.0.0.1", "127.0.0.5"}, {}, ""}),
    [](const auto &row) { return std::string(row.param.name); });

// Sends a byte every 300 ms, never the zero byte; true when the host closes the connection
// within the limit.
bool DripUntilClosed(TLoopbackClient &client, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            client.Send("x");
        } catch (const std::runtime_error &) {
            return client.ReadToClose(1s) == ""; // reset after the host closed
        }
        if (!client.StaysSilent(300ms))
            return client.ReadToClose(1s) == "";
    }
    return false;
}

TEST_F(NetworkLimitsTest, ConnectionWithoutAWholeRequestInTimeIsClosed)
{
    Start("IdleTimeoutSeconds=1\r\n");
    const std::string closedLine = kStamp + "Connection from 127.0.0.1 closed: no whole request in 1 s\r\n";

    TLoopbackClient silent(Port());
    EXPECT_TRUE(silent.StaysSilent(300ms)); // not closed before its time
    EXPECT_EQ(silent.ReadToClose(10s), "");
    EXPECT_EQ(Log(), closedLine);

    // The time counts from the accept, not from the last byte.
    TLoopbackClient dripping(Port(), "127.0.0.1");
    EXPECT_TRUE(DripUntilClosed(dripping, 10s));
    EXPECT_EQ(Log(), closedLine + closedLine);

    // Neither was handed to its handler.
    EXPECT_EQ(counts.handled, 0);
}

TEST_F(NetworkLimitsTest, TimeoutCoversOnlyTheRequest)
{
    Start("IdleTimeoutSeconds=1\r\n");
    TLoopbackClient prompt(Port());
    prompt.Send("<Q/>\0"s);
    EXPECT_EQ(prompt.ReadToClose(), "re:<Q/>\0"s);

    // A device call that outlasts the timeout is not cut off.
    counts.delay = 1500ms;
    TLoopbackClient slowDevice(Port());
    slowDevice.Send("<R/>\0"s);
    EXPECT_EQ(slowDevice.ReadToClose(), "re:<R/>\0"s);
    EXPECT_FALSE(FileExists(log.FileName()));
}

TEST_F(NetworkLimitsTest, WithoutATimeoutASilentConnectionStaysOpen)
{
    Start("IdleTimeoutSeconds=0\r\n");
    TLoopbackClient silent(Port());
    EXPECT_TRUE(silent.StaysSilent(2500ms));
    silent.Send("late\0"s);
    EXPECT_EQ(silent.ReadToClose(), "re:late\0"s);
    EXPECT_FALSE(FileExists(log.FileName()));
}

} // namespace
