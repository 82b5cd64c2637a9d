// What the host does with a request that is not well-formed XML, over real loopback sockets for
// every interface kind: no reply, no device call, only the handler's receipt entry in the log.

#include "doorlock/BaseDoorlockUnit.h"
#include "host/ConnectionRoutine.h"
#include "host/DeviceMonitor.h"
#include "host/LogFileUnit.h"
#include "member/BaseMemberUnit.h"
#include "platform/DateTime.h"
#include "police/BasePoliceUnit.h"
#include "tests/common/TempDir.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::string_literals;

namespace {

const std::string Stamp = "2026-12-15 09:05:07 ";

// Devices that count their card operations and answer each with success.
class TCountingMember : public member::TBaseMember {
  public:
    bool WriteCard(const std::string &CardNo, const std::string &, const std::string &, const std::string &,
                   std::int32_t) override
    {
        ++calls;
        written = CardNo;
        return true;
    }
    bool ReadCard(bool, std::string &, std::string &, std::string &, std::string &, std::string &,
                  std::int32_t) override
    {
        ++calls;
        return true;
    }
    std::atomic<int> calls{0};
    std::string written; // read after the connection has ended
};

class TCountingDoorlock : public doorlock::TBaseDoorlock {
  public:
    void ShowOptionDialog() override {}
    void OpenDevice() override {}
    void Beep() override {}
    void CloseDevice() override {}
    bool WriteCard(const std::string &, const std::string &, const std::string &, const std::string &,
                   const std::string &, platform::TDateTime, platform::TDateTime, platform::TDateTime,
                   platform::TDateTime, bool, std::int64_t &) override
    {
        ++calls;
        return true;
    }
    bool ReadCard(std::int64_t &CardNo) override
    {
        ++calls;
        CardNo = 7;
        return true;
    }
    bool EraseCard() override
    {
        ++calls;
        return true;
    }
    std::atomic<int> calls{0};
};

class TCountingPolice : public police::TBasePolice {
  public:
    void ShowOptionDialog() override {}
    police::TGuestInfo *ScanGuest() override
    {
        ++calls;
        return nullptr;
    }
    std::atomic<int> calls{0};
};

struct TKind {
    const char *name;
    std::int32_t kind;
    const char *type;       // a request type the kind serves with a device call
    bool examinesStructure; // police requests are not read as XML
};

const TKind Kinds[] = {
    {"member", host::ikMember, "WriteMemberCard", true},
    {"doorlock", host::ikDoorlock, "ReadCard", true},
    {"police", host::ikPolice, "Scan", false},
};

// The host's connection routine behind a real listener, serving one kind with counting devices.
class RequestWellFormednessTest : public ::testing::TestWithParam<TKind> {
  protected:
    void SetUp() override
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
        host::LogFile = &log;
        host::MemberMonitor = &memberSlot;
        host::DoorlockDevice = &doorlock;
        host::PoliceDevice = &police;
        host::InterfaceKind = GetParam().kind;
        listener.SetPort(port);
        listener.Start();
    }
    void TearDown() override
    {
        listener.Stop();
        host::InterfaceKind = 0;
        host::MemberMonitor = nullptr;
        host::DoorlockDevice = nullptr;
        host::PoliceDevice = nullptr;
        host::LogFile = nullptr;
        platform::SetClock(nullptr);
    }

    // A request of the kind's served type whose card-number child holds the value.
    std::string Request(const std::string &value) const
    {
        return "<M type=\""s + GetParam().type + "\"><a/><b>" + value + "</b><c/><d/><e/></M>";
    }
    // Sends the request and its zero byte; what came back before the host closed the connection.
    std::string Exchange(const std::string &request)
    {
        testing_support::TLoopbackClient client(port);
        client.Send(request + '\0');
        return client.ReadToClose().value_or("<connection left open>");
    }
    int DeviceCalls() const { return member.calls + doorlock.calls + police.calls; }
    std::string Log() const { return testing_support::ReadFile(log.FileName()); }
    void ClearLog() { testing_support::WriteFile(log.FileName(), ""); }

    // The request is abandoned: nothing comes back, no device is called and the log holds only
    // the handler's receipt of it.
    void ExpectAbandoned(const std::string &request)
    {
        ClearLog();
        const int callsBefore = DeviceCalls();
        EXPECT_EQ(Exchange(request), "");
        EXPECT_EQ(DeviceCalls(), callsBefore);
        EXPECT_EQ(Log(), Stamp + "收到消息: \r\n" + request + "\r\n");
    }
    void ExpectServed(const std::string &request)
    {
        const int callsBefore = DeviceCalls();
        const std::string reply = Exchange(request);
        EXPECT_FALSE(reply.empty());
        EXPECT_EQ(DeviceCalls(), callsBefore + 1);
    }

    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("20261215.LOG")};
    TCountingMember member;
    host::TDeviceMonitor<member::TBaseMember> memberSlot{&member};
    TCountingDoorlock doorlock;
    TCountingPolice police;
    int port = testing_support::FreePort();
    platform::TListener listener{[](platform::TServerConnection &c) { host::ServeConnection(c, nullptr); }};
};

TEST_P(RequestWellFormednessTest, CharacterXmlForbidsAbandonsTheRequest)
{
    const struct {
        const char *name;
        std::string value;
    } cases[] = {
        {"reference to U+0000 inside the number", "1234&#0;5678"},
        {"reference to U+0001", "1234&#1;"},
        {"hexadecimal reference to U+001F", "&#x1F;1234"},
        {"reference to U+000B", "&#11;"},
        {"reference to a surrogate", "&#xD800;"},
        {"reference to U+FFFE", "&#xFFFE;"},
        {"reference to U+FFFF in capitals", "&#xFFFF;"},
        {"reference beyond U+10FFFF", "&#x110000;"},
        {"reference that wraps around 32 bits to 1", "&#4294967297;"},
        {"raw U+0001", "12\x01"
                       "34"},
        {"raw U+000C", "\x0C"},
        {"raw U+001F", "\x1F"},
        {"raw U+FFFF", "12\xEF\xBF\xBF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectAbandoned(Request(c.value));
    }
    SCOPED_TRACE("in an attribute");
    ExpectAbandoned("<M type=\""s + GetParam().type + "\" x=\"&#1;\"><a/><b>1</b><c/><d/><e/></M>");
}

TEST_P(RequestWellFormednessTest, TabLineFeedAndCarriageReturnStayAllowed)
{
    for (const std::string value : {"&#9;12", "12&#xA;", "1&#13;2", "\t12\r\n", "&#x10FFFF;", "&#xFFFD;"}) {
        SCOPED_TRACE(value);
        ExpectServed(Request(value));
    }
}

TEST_P(RequestWellFormednessTest, TextOutsideTheRootAbandonsTheRequest)
{
    if (!GetParam().examinesStructure)
        GTEST_SKIP() << "the police kind answers whatever the request holds";
    const std::string request = Request("12345678");
    for (const std::string &sent : {"junk" + request, request + "junk", request + "<N/>", "<N/>" + request,
                                    "<![CDATA[x]]>" + request, request + "&amp;"}) {
        SCOPED_TRACE(sent);
        ExpectAbandoned(sent);
    }
}

TEST_P(RequestWellFormednessTest, DeclarationCommentsAndWhiteSpaceMayStandOutsideTheRoot)
{
    const std::string request = Request("12345678");
    for (const std::string &sent : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + request + "\r\n",
                                    "<!DOCTYPE M>\n<!-- from the PMS -->" + request + "<?done?>\t "}) {
        SCOPED_TRACE(sent);
        ExpectServed(sent);
    }
    if (GetParam().examinesStructure) {
        SCOPED_TRACE("a reference in a comment is only text");
        ExpectServed("<!-- &#1; -->" + request);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RequestWellFormednessTest, ::testing::ValuesIn(Kinds),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
