/*
 * Checks TPoliceMessageHandler on its own, with no listener. Each test builds a handler over a
 * temporary log file and a device monitor, passes one request to HandleRequest on a fake
 * connection, then checks the bytes written, the log text and the fake device's scan count. SetUp
 * pins the clock so every log line carries the same stamp, and TearDown unpins it. Together the
 * tests show four things. Every request tried leads to exactly one scan. The reply is the guest
 * inside PoliceResponse plus a zero byte. A failure while scanning or writing the guest leaves
 * only the request entry and no reply. A scan waits while another holder keeps the monitor.
 */
#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "platform/DateTime.h"
#include "platform/StrToInt.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/FakeConnection.h"
#include "tests/common/FakePolice.h"
#include "tests/common/HeldMonitor.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::string_literals;
using police::TPoliceMessageHandler;
using testing_support::ReadFile;
using testing_support::TFakeConnection;
using testing_support::TFakePolice;

namespace {

// The prefix of every log line while SetUp's clock is in force: that fixed date and time followed
// by one space.
const std::string Stamp = "2026-12-15 09:05:07 ";
const std::string EmptyReply = "<PoliceResponse></PoliceResponse>";

class PoliceMessageHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Fixing the clock makes each log line start with Stamp, so whole log texts can be
        // compared exactly.
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
    }
    void TearDown() override { platform::SetClock(nullptr); }

    // A fresh handler is built for each request. Only the log file, the device and the connection
    // in the fixture carry over between calls.
    void Handle(const std::string &request, host::TDeviceMonitor<police::TBasePolice> &monitor)
    {
        TPoliceMessageHandler handler(log, monitor);
        handler.HandleRequest(connection, request);
    }
    // Defaults to the monitor that holds the fake device. `empty` is a monitor built with no
    // device at all.
    void Handle(const std::string &request) { Handle(request, filled); }
    std::string Log() { return ReadFile(log.FileName()); }

    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("20261215.LOG")};
    TFakePolice device;
    host::TDeviceMonitor<police::TBasePolice> filled{&device};
    host::TDeviceMonitor<police::TBasePolice> empty;
    TFakeConnection connection;
};

TEST_F(PoliceMessageHandlerTest, GuestRecordIsAnsweredAndBothEntriesLogged)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    Handle("<GetGuest/>");

    const std::string body = "<PoliceResponse>"s + testing_support::SampleGuestText() + "</PoliceResponse>";
    ASSERT_EQ(connection.writes.size(), 1u);
    // The reply on the wire is the body followed by one zero byte. The log entry at the next check
    // holds the body without it.
    EXPECT_EQ(connection.writes[0], body + '\0');
    // 张三丰: three bytes a character on the wire
    EXPECT_NE(connection.writes[0].find("<Name>\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\xB0</Name>"), std::string::npos);
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<GetGuest/>\r\n" + Stamp + "返回结果: \r\n" + body + "\r\n");
    EXPECT_EQ(device.scans, 1);
}

// 34 bytes is the 33 characters of EmptyReply plus the trailing zero byte.
TEST_F(PoliceMessageHandlerTest, NoGuestIsTheEmptyResponseOf34Bytes)
{
    // A slot whose fake device has no guest set and a monitor with no device must give the same
    // empty reply.
    for (bool slotFilled : {true, false}) {
        SCOPED_TRACE(slotFilled ? "device without a guest" : "empty device slot");
        connection.writes.clear();
        Handle("", slotFilled ? filled : empty);
        ASSERT_EQ(connection.writes.size(), 1u);
        EXPECT_EQ(connection.writes[0], EmptyReply + '\0');
        EXPECT_EQ(connection.writes[0].size(), 34u);
    }
    // An empty request is logged as an empty line between the header line and the next stamp.
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n" + Stamp +
                         "收到消息: \r\n\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n");
}

TEST_F(PoliceMessageHandlerTest, AnyRequestIsAnsweredWithOneScan)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    // These are an empty request, text that is not XML, a request of another type and broken
    // markup. Each must still get one scan and the same guest reply.
    const std::string requests[] = {"", "not xml at all", "<Request type=\"ReadCard\"><a/></Request>", "<<<&"};
    for (const std::string &request : requests) {
        SCOPED_TRACE(request);
        connection.writes.clear();
        const int scansBefore = device.scans;
        Handle(request);
        EXPECT_EQ(device.scans, scansBefore + 1);
        ASSERT_EQ(connection.writes.size(), 1u);
        EXPECT_EQ(connection.writes[0],
                  "<PoliceResponse>"s + testing_support::SampleGuestText() + "</PoliceResponse>\0"s);
        EXPECT_NE(Log().find("收到消息: \r\n" + request + "\r\n"), std::string::npos);
    }
}

TEST_F(PoliceMessageHandlerTest, FailuresPassThroughWithNoReplyAndOneEntry)
{
    police::TGuestInfo badGender = testing_support::SampleGuest();
    badGender.Gender = "男";
    const struct {
        const char *name;
        bool deviceFails;
    } cases[] = {{"gender that is not a number", false}, {"device failure", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating the log before each case means the check sees only this case's entries.
        testing_support::WriteFile(log.FileName(), "");
        device.guest = &badGender;
        device.fail = c.deviceFails;
        if (c.deviceFails)
            EXPECT_THROW(Handle("<Q/>"), std::runtime_error);
        else
            EXPECT_THROW(Handle("<Q/>"), platform::EConvertError);
        // The exception leaves HandleRequest before any reply is written or logged, so the log
        // holds only the request entry.
        EXPECT_TRUE(connection.writes.empty());
        EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n");
    }
}

// The device is called one caller at a time: a scan waits while another caller holds it.
TEST_F(PoliceMessageHandlerTest, TheScanWaitsWhileTheDeviceIsHeld)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    // Holds the monitor of `filled`, so the handler's scan on the thread below has to wait for
    // Release.
    testing_support::THeldMonitor<police::TBasePolice> held(filled);
    std::thread request([this] { Handle("<Q/>"); });
    // Gives the request thread time to reach the device if it were not blocked. Zero scans
    // afterwards shows it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(device.scans, 0);
    EXPECT_TRUE(connection.writes.empty());
    held.Release();
    request.join();
    EXPECT_EQ(device.scans, 1);
    ASSERT_EQ(connection.writes.size(), 1u);
    EXPECT_EQ(connection.writes[0], "<PoliceResponse>"s + testing_support::SampleGuestText() + "</PoliceResponse>\0"s);
}

TEST_F(PoliceMessageHandlerTest, FailedWriteIsIgnored)
{
    // The fake connection's write fails. The handler must not throw, and it still logs the reply
    // entry. The reply is empty because no guest is set.
    connection.failWrites = true;
    EXPECT_NO_THROW(Handle("<Q/>"));
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n");
}

} // namespace
