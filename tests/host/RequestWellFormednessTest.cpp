// What the host does with a request that is not well-formed XML, over real loopback sockets for
// every interface kind: no reply, no device call, only the handler's receipt entry in the log.

#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "host/ConnectionRoutine.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/DateTime.h"
#include "police/BasePoliceUnit.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "tests/common/FakeDoorlock.h"
#include "tests/common/FakePolice.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

using namespace std::string_literals;

namespace {

const std::string Stamp = "2026-12-15 09:05:07 ";

// Devices that count their card operations and answer each with success.
class TCountingMember : public member::TBaseMember {
  public:
    bool WriteCard(const std::string &, const std::string &, const std::string &, const std::string &,
                   std::int32_t) override
    {
        ++calls;
        return true;
    }
    bool ReadCard(bool, std::string &, std::string &, std::string &, std::string &, std::string &,
                  std::int32_t) override
    {
        ++calls;
        return true;
    }
    std::atomic<int> calls{0};
};

// What a handler of any kind is made with: the log, the settings and every device in its monitor.
struct TCollaborators {
    testing_support::TTempDir dir;
    host::TLogFile log{dir.File("20261215.LOG")};
    host::TSysOption settings{dir.File("Option.ini")};
    TCountingMember member;
    testing_support::TFakeDoorlock doorlock;
    testing_support::TFakePolice police;
    host::TDeviceMonitor<member::TBaseMember> memberMonitor{&member};
    host::TDeviceMonitor<doorlock::TBaseDoorlock> doorlockMonitor{&doorlock};
    host::TDeviceMonitor<police::TBasePolice> policeMonitor{&police};

    int DeviceCalls() const { return member.calls + static_cast<int>(doorlock.Calls().size()) + police.scans; }
};

using THandler = std::unique_ptr<host::TMessageHandler>;

struct TKind {
    const char *name;
    THandler (*makeHandler)(TCollaborators &);
    const char *type;       // a request type the kind serves with a device call
    bool examinesStructure; // police requests are not read as XML
};

// Names the row in test output (its pointers would differ from run to run).
void PrintTo(const TKind &kind, std::ostream *os)
{
    *os << kind.name;
}

const TKind Kinds[] = {
    {"member",
     [](TCollaborators &o) -> THandler {
         return std::make_unique<member::TMemberMessageHandler>(o.log, o.memberMonitor);
     },
     "WriteMemberCard", true},
    {"doorlock",
     [](TCollaborators &o) -> THandler {
         return std::make_unique<doorlock::TDoorlockMessageHandler>(o.log, o.settings, nullptr, o.doorlockMonitor);
     },
     "ReadCard", true},
    {"police",
     [](TCollaborators &o) -> THandler {
         return std::make_unique<police::TPoliceMessageHandler>(o.log, o.policeMonitor);
     },
     "Scan", false},
};

// The host's connection routine behind a real listener, serving one kind's handler with counting
// devices.
class RequestWellFormednessTest : public ::testing::TestWithParam<TKind> {
  protected:
    void SetUp() override
    {
        platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
        kind.CreateHandler = [this] { return GetParam().makeHandler(objects); };
        listener.SetPort(port);
        listener.Start();
    }
    void TearDown() override
    {
        listener.Stop();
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
    int DeviceCalls() const { return objects.DeviceCalls(); }
    std::string Log() const { return testing_support::ReadFile(objects.log.FileName()); }
    void ClearLog() { testing_support::WriteFile(objects.log.FileName(), ""); }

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

    TCollaborators objects;
    int port = testing_support::FreePort();
    host::TInterfaceKind kind;
    platform::TListener listener{[this](platform::TServerConnection &c) { host::ServeConnection(c, kind); }};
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
