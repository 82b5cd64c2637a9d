#include "platform/Listener.h"
#include "tests/common/FreePort.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace std::string_literals;
using namespace std::chrono_literals;
using platform::TListener;
using platform::TServerConnection;
using testing_support::FreePort;
using testing_support::TLoopbackClient;

namespace {

// Waits for a condition that another thread brings about; false when it never comes.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What the routine read on each connection: the request, or nothing when the read failed.
class TRecorder {
  public:
    void Add(std::optional<std::string> request)
    {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(request));
    }
    std::vector<std::optional<std::string>> Outcomes() const
    {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }
    bool WaitFor(std::size_t count)
    {
        return WaitUntil([&] { return Outcomes().size() >= count; });
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::optional<std::string>> outcomes_;
};

class ListenerTest : public ::testing::Test {
  protected:
    // Starts a listener on a free port with the routine; by default the routine records the
    // request and answers "OK".
    void Start(TListener::TExecute routine = {})
    {
        if (!routine)
            routine = [this](TServerConnection &connection) {
                const std::optional<std::string> bytes = connection.ReadRequest();
                if (!bytes) {
                    recorder.Add(std::nullopt);
                    return;
                }
                recorder.Add(bytes);
                platform::SendReply(connection, "OK");
            };
        port = FreePort();
        listener = std::make_unique<TListener>(std::move(routine));
        listener->SetPort(port);
        listener->Start();
        ASSERT_TRUE(listener->Active());
    }

    bool AllConnectionsEnded()
    {
        return WaitUntil([&] { return listener->ConnectionCount() == 0; });
    }

    TRecorder recorder;
    int port = 0;
    std::unique_ptr<TListener> listener;
};

TEST_F(ListenerTest, RequestFraming)
{
    std::string allByteValues;
    for (int b = 1; b < 256; ++b)
        allByteValues += static_cast<char>(b);
    const std::string limit(16384, 'a');

    struct Case {
        const char *name;
        std::string sent;
        bool closeAfterSending;
        std::optional<std::string> served;
        std::string reply;
    };
    const Case cases[] = {
        {"a lone zero byte is a request with the empty text", "\0"s, false, "", "OK\0"s},
        {"the reply OK is the three bytes 4F 4B 00", "ping\0"s, false, "ping", "\x4F\x4B\x00"s},
        {"exactly 16,384 bytes are served", limit + '\0', false, limit, "OK\0"s},
        {"16,385 bytes with no zero byte end the connection", limit + 'a', false, std::nullopt, ""},
        {"a zero byte after 16,385 bytes comes too late", limit + "a\0"s, false, std::nullopt, ""},
        {"every other byte value stays, CR LF included", allByteValues + "\r\n\0"s, false, allByteValues + "\r\n",
         "OK\0"s},
        {"of two requests on one connection only the first is served", "first\0second\0"s, false, "first", "OK\0"s},
        {"a client that closes before the zero byte is not served", "partial", true, std::nullopt, ""},
        {"a client that closes without sending is not served", "", true, std::nullopt, ""},
    };

    Start();
    std::size_t served = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLoopbackClient client(port);
        client.Send(c.sent);
        if (c.closeAfterSending)
            client.ShutdownSend();
        EXPECT_EQ(client.ReadToClose(), c.reply);
        ASSERT_TRUE(recorder.WaitFor(++served));
        EXPECT_EQ(recorder.Outcomes().back(), c.served);
    }
    EXPECT_TRUE(AllConnectionsEnded());
}

TEST_F(ListenerTest, LargeReplyArrivesWhole)
{
    const std::string text(200000, 'x');
    Start([&](TServerConnection &connection) {
        if (connection.ReadRequest())
            platform::SendReply(connection, text);
    });
    TLoopbackClient client(port);
    client.Send("\0"s);
    EXPECT_EQ(client.ReadToClose(), text + '\0');
}

TEST_F(ListenerTest, FailingRoutineEndsOnlyItsConnection)
{
    Start([](TServerConnection &connection) {
        if (connection.ReadRequest() == "fail")
            throw std::runtime_error("handler failed");
        platform::SendReply(connection, "OK");
    });
    TLoopbackClient failing(port);
    failing.Send("fail\0"s);
    EXPECT_EQ(failing.ReadToClose(), "");

    TLoopbackClient next(port);
    next.Send("go\0"s);
    EXPECT_EQ(next.ReadToClose(), "OK\0"s);
    EXPECT_TRUE(AllConnectionsEnded());
}

TEST_F(ListenerTest, IdleClientIsHeldUntilStop)
{
    Start();
    TLoopbackClient idle(port);
    ASSERT_TRUE(WaitUntil([&] { return listener->ConnectionCount() == 1; }));
    EXPECT_TRUE(idle.StaysSilent(300ms)); // nothing is sent on connect, and nothing closes it

    listener->Stop();
    EXPECT_FALSE(listener->Active());
    EXPECT_EQ(listener->ConnectionCount(), 0u);
    EXPECT_EQ(idle.ReadToClose(), ""); // its socket was closed, its read failed
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.Outcomes()[0], std::nullopt);
    EXPECT_THROW(TLoopbackClient refused(port), std::runtime_error); // no longer accepting
}

TEST_F(ListenerTest, ClientGoneBeforeTheReplyIsStillServed)
{
    std::atomic<bool> clientGone{false};
    std::atomic<bool> writeFailed{false};
    Start([&](TServerConnection &connection) {
        const std::optional<std::string> bytes = connection.ReadRequest();
        if (!bytes)
            return;
        recorder.Add(bytes);
        WaitUntil([&] { return clientGone.load(); });
        platform::SendReply(connection, "OK"); // goes unnoticed
        // Writing on goes on failing once the peer's reset has arrived, as an exception (never
        // a signal that ends the process).
        WaitUntil([&] {
            try {
                connection.Write("more");
                return false;
            } catch (const std::runtime_error &) {
                writeFailed = true;
                return true;
            }
        });
    });
    {
        TLoopbackClient client(port);
        client.Send("request\0"s);
        ASSERT_TRUE(recorder.WaitFor(1));
    }
    clientGone = true;
    EXPECT_EQ(recorder.Outcomes()[0], "request");
    ASSERT_TRUE(AllConnectionsEnded());
    EXPECT_TRUE(writeFailed);
}

// A routine that reads its request and then holds its thread, like a device call that does not
// notice the closed socket, until released (60 s at most). The state it shares with the test
// lives as long as the listener keeps the routine.
struct TBusyRoutine {
    struct TState {
        std::atomic<bool> entered{false}, released{false}, ended{false};
    };
    std::shared_ptr<TState> state = std::make_shared<TState>();

    TListener::TExecute Routine() const
    {
        return [state = state](TServerConnection &connection) {
            connection.ReadRequest();
            state->entered = true;
            for (int i = 0; i < 6000 && !state->released; ++i)
                std::this_thread::sleep_for(10ms);
            state->ended = true;
        };
    }
};

class BusyListenerTest : public ListenerTest {
  protected:
    // Starts the busy routine and one connection into it; the test keeps only a weak hold on the
    // routine's state, so that it sees when the listener's state is freed.
    void StartBusy()
    {
        TBusyRoutine busy;
        Start(busy.Routine());
        state = busy.state;
        shared = busy.state.get();
        client = std::make_unique<TLoopbackClient>(port);
        client->Send("busy\0"s);
        ASSERT_TRUE(WaitUntil([&] { return shared->entered.load(); }));
    }

    // Released while its connection is still served: the listener returns at once, its socket
    // closed, and the connection is abandoned; once it ends, the listener's state goes with it.
    void ExpectReleaseAbandonsTheConnection()
    {
        listener.reset();
        EXPECT_FALSE(shared->ended);
        EXPECT_EQ(TListener::AbandonedConnectionCount(), 1u);
        EXPECT_FALSE(state.expired());
        EXPECT_EQ(client->ReadToClose(), "");

        shared->released = true;
        EXPECT_TRUE(WaitUntil([&] { return state.expired(); }));
        EXPECT_EQ(TListener::AbandonedConnectionCount(), 0u);
    }

    std::weak_ptr<TBusyRoutine::TState> state;
    TBusyRoutine::TState *shared = nullptr; // valid while the weak hold has not expired
    std::unique_ptr<TLoopbackClient> client;
};

TEST_F(BusyListenerTest, StopFailsWhileAConnectionIsStillBusyAfterFiveSeconds)
{
    StartBusy();
    try {
        listener->Stop();
        ADD_FAILURE() << "Stop returned while a connection was busy";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Could not stop the listener on port " + std::to_string(port) +
                                             ": 1 connection is still being served after 5 seconds.");
    }
    EXPECT_FALSE(listener->Active());
    EXPECT_EQ(listener->ConnectionCount(), 1u);
    EXPECT_EQ(TListener::AbandonedConnectionCount(), 0u);

    // The limit has been waited out once: the release does not wait it out again.
    ExpectReleaseAbandonsTheConnection();
}

TEST_F(BusyListenerTest, ReleaseWithoutAStopWaitsNoLongerThanTheLimit)
{
    StartBusy();
    ExpectReleaseAbandonsTheConnection();
}

TEST_F(BusyListenerTest, ConnectionEndingWithinTheLimitIsWaitedFor)
{
    StartBusy();
    const std::shared_ptr<TBusyRoutine::TState> held = state.lock();
    std::thread releaser([&] {
        std::this_thread::sleep_for(200ms);
        held->released = true;
    });
    listener.reset();
    releaser.join();
    EXPECT_TRUE(held->ended);
    EXPECT_EQ(TListener::AbandonedConnectionCount(), 0u);
}

TEST_F(ListenerTest, ManyClientsAtOnce)
{
    Start([](TServerConnection &connection) {
        if (const std::optional<std::string> bytes = connection.ReadRequest())
            platform::SendReply(connection, "re:" + *bytes);
    });
    // Every client holds its own connection and thread before any of them sends. Connecting is
    // paced so that the queue of 15 unaccepted connections never overflows (an overflow costs a
    // client a second-long retry).
    constexpr int clientCount = 200;
    std::vector<std::unique_ptr<TLoopbackClient>> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<TLoopbackClient>(port));
        ASSERT_TRUE(WaitUntil([&] { return listener->ConnectionCount() + 8 > std::size_t(i); }));
    }
    ASSERT_TRUE(WaitUntil([&] { return listener->ConnectionCount() == clientCount; }));

    for (int i = clientCount - 1; i >= 0; --i)
        clients[i]->Send("client " + std::to_string(i) + '\0');
    for (int i = 0; i < clientCount; ++i)
        EXPECT_EQ(clients[i]->ReadToClose(), "re:client " + std::to_string(i) + '\0');
    EXPECT_TRUE(AllConnectionsEnded());
}

TEST_F(ListenerTest, ConnectionWithoutAThreadIsClosedAndAcceptingGoesOn)
{
    Start();
    listener->SetConnectionStackSize(std::size_t{1} << 50); // no system can map such a stack
    TLoopbackClient refused(port);
    EXPECT_EQ(refused.ReadToClose(), "");
    EXPECT_TRUE(recorder.Outcomes().empty());

    listener->SetConnectionStackSize(256 * 1024);
    TLoopbackClient served(port);
    served.Send("after\0"s);
    EXPECT_EQ(served.ReadToClose(), "OK\0"s);
}

TEST_F(ListenerTest, RestartsOnTheSamePort)
{
    Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TLoopbackClient client(port);
        client.Send("hello\0"s);
        EXPECT_EQ(client.ReadToClose(), "OK\0"s);
        ASSERT_TRUE(AllConnectionsEnded());
        listener->Stop();
        EXPECT_FALSE(listener->Active());
        listener->Start(); // the closed connections' port is free again at once
        EXPECT_TRUE(listener->Active());
    }
}

TEST(ListenerStartTest, PortOutsideTheRangeIsRefused)
{
    for (int port : {0, -1, 65536}) {
        SCOPED_TRACE(port);
        TListener listener([](TServerConnection &) {});
        listener.SetPort(port);
        try {
            listener.Start();
            ADD_FAILURE() << "Start succeeded";
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(std::string(e.what()),
                      "Could not listen on port " + std::to_string(port) + ": the port must be between 1 and 65535.");
        }
        EXPECT_FALSE(listener.Active());
    }
}

TEST(ListenerStartTest, PortInUseIsRefusedWithItsNumber)
{
    const int port = FreePort();
    TListener first([](TServerConnection &) {});
    first.SetPort(port);
    first.Start();

    TListener second([](TServerConnection &) {});
    second.SetPort(port);
    try {
        second.Start();
        ADD_FAILURE() << "a second listener started on a taken port";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()), "Could not listen on port " + std::to_string(port) +
                                             ": the port is already in use by another program.");
    }
    EXPECT_FALSE(second.Active());
    EXPECT_TRUE(first.Active());
    EXPECT_EQ(second.Port(), port);
}

} // namespace
