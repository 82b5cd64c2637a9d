#include "host/ConnectionRoutine.h"
#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "common/SysOptionUnit.h"
#include "host/InterfaceServer.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::string_literals;
using testing_support::TLoopbackClient;

namespace {

// What the kind's handlers saw, shared by every connection.
struct TSeen {
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(mutex);
        return texts;
    }
    int Handlers() const
    {
        std::lock_guard lock(mutex);
        return made;
    }

    mutable std::mutex mutex;
    std::vector<std::string> texts; // the request texts handed over
    int made = 0;                   // handlers made
    std::atomic<bool> fail{false};  // HandleRequest throws after noting the text
};

// Notes the request text and answers "re:" and the text.
class TNotingHandler : public host::TMessageHandler {
  public:
    explicit TNotingHandler(TSeen &seen) : seen_(seen)
    {
        std::lock_guard lock(seen_.mutex);
        ++seen_.made;
    }
    void HandleRequest(platform::TConnection &Connection, const std::string &RequestText) override
    {
        {
            std::lock_guard lock(seen_.mutex);
            seen_.texts.push_back(RequestText);
        }
        if (seen_.fail)
            throw std::runtime_error("handler failed");
        platform::SendReply(Connection, "re:" + RequestText);
    }

  private:
    TSeen &seen_;
};

// The connection routine behind the kind's server on a real loopback port, with a kind whose
// handler notes what it was handed.
class ConnectionRoutineTest : public ::testing::Test {
  protected:
    ConnectionRoutineTest()
    {
        settings.PolicePortNo = port;
        kind.PortNo = &host::TSysOption::PolicePortNo;
        kind.CreateHandler = [this] { return std::make_unique<TNotingHandler>(seen); };
        server.Start();
    }

    // Sends the bytes, optionally closes the sending side, and returns what came back before the
    // host closed the connection.
    std::string Exchange(const std::string &bytes, bool closeSend = false)
    {
        TLoopbackClient client(port);
        client.Send(bytes);
        if (closeSend)
            client.ShutdownSend();
        return client.ReadToClose().value_or("<connection left open>");
    }

    testing_support::TTempDir dir;
    host::TSysOption settings{dir.File("Option.ini")};
    int port = testing_support::FreePort();
    TSeen seen;
    host::TInterfaceKind kind;
    host::TLogFile log{dir.File("test.LOG")};
    host::TInterfaceServer server{kind, settings, host::TNetworkOption{}, log};
};

TEST_F(ConnectionRoutineTest, RequestBytesReachTheHandlerDecoded)
{
    const struct {
        const char *name;
        std::string sent;
        std::string text; // what the handler is handed
    } cases[] = {
        {"E4 B8 AD 00 is the one character U+4E2D", "\xE4\xB8\xAD\0"s, "中"},
        {"a lone zero byte is the empty text", "\0"s, ""},
        {"CR LF and the rest of the line stay", "<a>\r\n</a>\0"s, "<a>\r\n</a>"},
        {"a four-byte character passes whole", "\xE5\xBC\xA0\xF0\xA0\x80\x80\0"s, "张\xF0\xA0\x80\x80"},
        {"an overlong form empties the text", "<a>\xC0\x80</a>\0"s, ""},
        {"a surrogate empties the text", "\xED\xA0\x80\0"s, ""},
        {"a sequence cut off by the zero byte empties the text", "ok\xE4\xB8\0"s, ""},
        {"bytes after the zero byte are never looked at", "first\0second\0"s, "first"},
        {"the longest request is served", std::string(16384, 'x') + '\0', std::string(16384, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(c.sent), "re:" + c.text + '\0');
        EXPECT_EQ(seen.Texts().back(), c.text);
    }
    EXPECT_EQ(seen.Handlers(), int(std::size(cases)));
}

TEST_F(ConnectionRoutineTest, UnreadableRequestIsNotServed)
{
    const struct {
        const char *name;
        std::string sent;
        bool closeSend;
    } cases[] = {
        {"16,385 bytes with no zero byte", std::string(16385, 'a'), false},
        {"the client closes before the zero byte", "<Q/>", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(c.sent, c.closeSend), "");
    }
    // The handler exists before anything is read; it is handed nothing.
    EXPECT_EQ(seen.Handlers(), 2);
    EXPECT_TRUE(seen.Texts().empty());
}

TEST_F(ConnectionRoutineTest, HandlerFailureEndsTheConnectionQuietly)
{
    seen.fail = true;
    EXPECT_EQ(Exchange("<Q/>\0"s), "");
    seen.fail = false;
    EXPECT_EQ(Exchange("<R/>\0"s), "re:<R/>\0"s); // and the next connection is served
    EXPECT_EQ(seen.Texts(), (std::vector<std::string>{"<Q/>", "<R/>"}));
}

TEST_F(ConnectionRoutineTest, ClientGoneBeforeTheReplyIsStillServed)
{
    {
        TLoopbackClient client(port);
        client.Send("<Q/>\0"s);
    }
    for (int i = 0; i < 2000 && seen.Texts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(seen.Texts(), std::vector<std::string>{"<Q/>"});
    EXPECT_EQ(Exchange("<R/>\0"s), "re:<R/>\0"s); // the failed reply went unnoticed
}

TEST_F(ConnectionRoutineTest, ServerListensOnTheKindsPortUntilStopped)
{
    EXPECT_TRUE(server.Active());
    server.Stop();
    EXPECT_FALSE(server.Active());
    EXPECT_THROW(TLoopbackClient refused(port), std::runtime_error);

    // Each start reads the port from the settings anew.
    settings.PolicePortNo = testing_support::FreePort();
    server.Start();
    TLoopbackClient client(settings.PolicePortNo);
    client.Send("x\0"s);
    EXPECT_EQ(client.ReadToClose(), "re:x\0"s);
}

} // namespace
