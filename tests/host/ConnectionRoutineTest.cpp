#include "host/ConnectionRoutine.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "host/DeviceMonitor.h"
#include "host/LogFileUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/DateTime.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/TempDir.h"
#include "tests/platform/LoopbackClient.h"
#include "tests/police/FakePolice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TLoopbackClient;

namespace {

const std::string Stamp = "2026-12-15 09:05:07 ";
const std::string EmptyReply = "<PoliceResponse></PoliceResponse>";

// The host's connection routine behind a real listener, serving the police kind with a fake
// device, so that what the handler received shows in the log.
class ConnectionRoutineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
        host::LogFile = &log;
        host::PoliceDevice = &device;
        host::InterfaceKind = host::ikPolice;
        listener.SetPort(port);
        listener.Start();
    }
    void TearDown() override
    {
        listener.Stop();
        host::InterfaceKind = 0;
        host::PoliceDevice = nullptr;
        host::LogFile = nullptr;
        platform::SetClock(nullptr);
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
    std::string Log() { return ReadFile(log.FileName()); }
    void ClearLog() { testing_support::WriteFile(log.FileName(), ""); }
    bool AllConnectionsEnded()
    {
        for (int i = 0; i < 2000 && listener.ConnectionCount() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return listener.ConnectionCount() == 0;
    }

    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("20261215.LOG")};
    testing_support::TFakePolice device;
    int port = testing_support::FreePort();
    platform::TListener listener{[](platform::TServerConnection &c) { host::ServeConnection(c, nullptr); }};
};

TEST_F(ConnectionRoutineTest, RequestBytesReachTheHandlerDecoded)
{
    const struct {
        const char *name;
        std::string sent;
        std::string text; // what the handler logs having received
    } cases[] = {
        {"E4 B8 AD 00 is the one character U+4E2D", "\xE4\xB8\xAD\0"s, "中"},
        {"a lone zero byte is the empty text", "\0"s, ""},
        {"CR LF and the rest of the line stay", "<a>\r\n</a>\0"s, "<a>\r\n</a>"},
        {"a four-byte character passes whole", "\xE5\xBC\xA0\xF0\xA0\x80\x80\0"s, "张\xF0\xA0\x80\x80"},
        {"an overlong form empties the text", "<a>\xC0\x80</a>\0"s, ""},
        {"a surrogate empties the text", "\xED\xA0\x80\0"s, ""},
        {"a sequence cut off by the zero byte empties the text", "ok\xE4\xB8\0"s, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        EXPECT_EQ(Exchange(c.sent), EmptyReply + '\0');
        EXPECT_EQ(Log(), Stamp + "收到消息: \r\n" + c.text + "\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n");
    }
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
    EXPECT_EQ(device.scans, 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(ConnectionRoutineTest, LongestRequestIsServed)
{
    const std::string request(16384, 'x');
    EXPECT_EQ(Exchange(request + '\0'), EmptyReply + '\0');
    EXPECT_NE(Log().find("收到消息: \r\n" + request + "\r\n"), std::string::npos);
}

TEST_F(ConnectionRoutineTest, HandlerFailureEndsTheConnectionQuietly)
{
    device.fail = true;
    EXPECT_EQ(Exchange("<Q/>\0"s), "");
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n"); // the handler's own entry only

    device.fail = false;
    EXPECT_EQ(Exchange("<Q/>\0"s), EmptyReply + '\0'); // and the next connection is served
}

TEST_F(ConnectionRoutineTest, ClientGoneBeforeTheReplyIsStillServed)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    {
        TLoopbackClient client(port);
        client.Send("<Q/>\0"s);
    }
    for (int i = 0; i < 2000 && device.scans == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(device.scans, 1);
    ASSERT_TRUE(AllConnectionsEnded());
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n" + Stamp + "返回结果: \r\n<PoliceResponse>" +
                         testing_support::SampleGuestText() + "</PoliceResponse>\r\n");
}

TEST_F(ConnectionRoutineTest, KindWithoutAHandlerClosesTheConnection)
{
    listener.Stop(); // the kind is written only while no connection is served
    host::InterfaceKind = 0;
    listener.Start();
    EXPECT_EQ(Exchange("<Q/>\0"s), "");
    EXPECT_EQ(device.scans, 0);
    EXPECT_EQ(Log(), "");
}

TEST(CreateMessageHandlerTest, HandlerClassFollowsTheKind)
{
    testing_support::TTempDir dir;
    host::TLogFile log(dir.File("20261215.LOG"));
    host::TDeviceMonitor<member::TBaseMember> memberSlot;
    host::LogFile = &log;
    host::MemberMonitor = &memberSlot;
    EXPECT_NE(dynamic_cast<doorlock::TDoorlockMessageHandler *>(host::CreateMessageHandler(host::ikDoorlock, nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<police::TPoliceMessageHandler *>(host::CreateMessageHandler(host::ikPolice, nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<member::TMemberMessageHandler *>(host::CreateMessageHandler(host::ikMember, nullptr).get()),
              nullptr);
    EXPECT_EQ(host::CreateMessageHandler(0, nullptr), nullptr);
    EXPECT_EQ(host::CreateMessageHandler(4, nullptr), nullptr);
    host::MemberMonitor = nullptr;
    host::LogFile = nullptr;
}

} // namespace
