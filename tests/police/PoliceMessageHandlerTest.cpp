#include "police/PoliceMessageHandlerUnit.h"
#include "host/Globals.h"
#include "host/LogFileUnit.h"
#include "platform/DateTime.h"
#include "platform/StrToInt.h"
#include "tests/common/FakeConnection.h"
#include "tests/common/TempDir.h"
#include "tests/police/FakePolice.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using police::TPoliceMessageHandler;
using testing_support::ReadFile;
using testing_support::TFakeConnection;
using testing_support::TFakePolice;

namespace {

const std::string Stamp = "2026-12-15 09:05:07 ";
const std::string EmptyReply = "<PoliceResponse></PoliceResponse>";

class PoliceMessageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
        host::LogFile = &log;
        host::PoliceDevice = &device;
    }
    void TearDown() override
    {
        host::PoliceDevice = nullptr;
        host::LogFile = nullptr;
        platform::SetClock(nullptr);
    }

    void Handle(const std::string &request)
    {
        TPoliceMessageHandler handler(nullptr);
        handler.HandleRequest(connection, request);
    }
    std::string Log() { return ReadFile(log.FileName()); }

    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("20261215.LOG")};
    TFakePolice device;
    TFakeConnection connection;
};

TEST_F(PoliceMessageHandlerTest, GuestRecordIsAnsweredAndBothEntriesLogged)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    Handle("<GetGuest/>");

    const std::string body = "<PoliceResponse>"s + testing_support::SampleGuestText() + "</PoliceResponse>";
    ASSERT_EQ(connection.writes.size(), 1u);
    EXPECT_EQ(connection.writes[0], body + '\0');
    // 张三丰: three bytes a character on the wire
    EXPECT_NE(connection.writes[0].find("<Name>\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\xB0</Name>"), std::string::npos);
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<GetGuest/>\r\n" + Stamp + "返回结果: \r\n" + body + "\r\n");
    EXPECT_EQ(device.scans, 1);
}

TEST_F(PoliceMessageHandlerTest, NoGuestIsTheEmptyResponseOf34Bytes)
{
    for (bool slotFilled : {true, false}) {
        SCOPED_TRACE(slotFilled ? "device without a guest" : "empty device slot");
        host::PoliceDevice = slotFilled ? &device : nullptr;
        connection.writes.clear();
        Handle("");
        ASSERT_EQ(connection.writes.size(), 1u);
        EXPECT_EQ(connection.writes[0], EmptyReply + '\0');
        EXPECT_EQ(connection.writes[0].size(), 34u);
    }
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n" + Stamp +
                         "收到消息: \r\n\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n");
}

TEST_F(PoliceMessageHandlerTest, AnyRequestIsAnsweredWithOneScan)
{
    police::TGuestInfo guest = testing_support::SampleGuest();
    device.guest = &guest;
    const std::string requests[] = {"", "not xml at all", "<Request type=\"ReadCard\"><a/></Request>", "<<<&"};
    for (const std::string &request : requests) {
        SCOPED_TRACE(request);
        connection.writes.clear();
        const int scansBefore = device.scans;
        Handle(request);
        EXPECT_EQ(device.scans, scansBefore + 1);
        ASSERT_EQ(connection.writes.size(), 1u);
        EXPECT_EQ(connection.writes[0], "<PoliceResponse>"s + testing_support::SampleGuestText() + "</PoliceResponse>\0"s);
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
        testing_support::WriteFile(log.FileName(), "");
        device.guest = &badGender;
        device.fail = c.deviceFails;
        if (c.deviceFails)
            EXPECT_THROW(Handle("<Q/>"), std::runtime_error);
        else
            EXPECT_THROW(Handle("<Q/>"), platform::EConvertError);
        EXPECT_TRUE(connection.writes.empty());
        EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n");
    }
}

TEST_F(PoliceMessageHandlerTest, FailedWriteIsIgnored)
{
    connection.failWrites = true;
    EXPECT_NO_THROW(Handle("<Q/>"));
    EXPECT_EQ(Log(), Stamp + "收到消息: \r\n<Q/>\r\n" + Stamp + "返回结果: \r\n" + EmptyReply + "\r\n");
}

} // namespace
