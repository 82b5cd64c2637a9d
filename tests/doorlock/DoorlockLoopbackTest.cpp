/*
 * Serves door-lock requests through a real loopback listener, using the fake device held by
 * TDoorlockWorld. SetUp gives the kind a factory that builds a handler on the world's log,
 * options, store and monitor, and then starts the listener on a free port. Each Exchange opens a
 * fresh client connection, sends bytes ending in a NUL and reads until the server closes the
 * connection. An empty result therefore means that the connection was closed without a reply.
 */
#include "common/InterfaceKind.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "host/ConnectionRoutine.h"
#include "platform/Listener.h"
#include "tests/common/FreePort.h"
#include "tests/doorlock/DoorlockWorld.h"
#include "tests/platform/LoopbackClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

using namespace std::string_literals;
using namespace testing_support;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// The door-lock kind behind a real listener on loopback, with the fake device.
class DoorlockLoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Every handler the factory builds shares the same world. Option and device changes made
        // between exchanges therefore reach the requests that follow.
        kind.CreateHandler = [this] {
            return std::make_unique<doorlock::TDoorlockMessageHandler>(world.log, world.option, &world.store,
                                                                       world.monitor);
        };
        listener.SetPort(port);
        listener.Start();
    }
    void TearDown() override { listener.Stop(); }

    std::string Exchange(const std::string &bytes)
    {
        TLoopbackClient client(port);
        client.Send(bytes);
        // A server that leaves the connection open yields this marker text. No expected reply
        // equals the marker, so the test fails.
        return client.ReadToClose().value_or("<connection left open>");
    }

    TDoorlockWorld world;
    host::TInterfaceKind kind;
    int port = FreePort();
    // Declared last, so it is destroyed first, before the kind and the world that its lambda
    // reaches through this.
    platform::TListener listener{[this](platform::TServerConnection &c) { host::ServeConnection(c, kind); }};
};

// The child names here are arbitrary, because the handler reads children by position. After the
// first child, the fields are register id, building, floor, room, guest, check-in date and time,
// check-out date and time, and the copy flag.
const std::string kIssue = "<Req type=\"IssueCard\"><a/><b>R9</b><c>01</c><d>02</d><e>03</e><f>张三</f>"
                           "<g>2024-05-06</g><h>14:00:00</h><i>2024-05-07</i><j>12:00:00</j><k>1</k></Req>";

TEST_F(DoorlockLoopbackTest, AnIssueRequestIsServedInUtf8)
{
    world.option.SaveDoorlockRecord = true;
    // A negative card number shows that the device's number reaches the reply with its sign
    // intact.
    world.device.writeCardNo = -42;
    // Both the request and the reply end with a NUL byte, and the guest name goes through in
    // UTF-8.
    EXPECT_EQ(Exchange(kIssue + "\0"s),
              "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>发卡成功"
              "</ResultMessage><CardNo>-42</CardNo></DoorResponse>\0"s);
    // The room number is building, floor and room joined together: 01, 02 and 03 give 010203.
    EXPECT_EQ(world.Rows("select CardNo, RoomNo, GuestName, IsCopy from T_IssueCardRecord"),
              (Rows{{"-42", "010203", "张三", "1"}}));
}

TEST_F(DoorlockLoopbackTest, AnAbandonedRequestClosesWithoutReplyAndServingGoesOn)
{
    world.device.throwOnCall = true;
    // A device that throws abandons the request, so the connection closes with nothing written to
    // it.
    EXPECT_EQ(Exchange(kIssue + "\0"s), "");
    // A request with too few children is abandoned in the same way, and the reply is equally
    // empty.
    EXPECT_EQ(Exchange("<Req type=\"IssueCard\"><a/></Req>\0"s), "");
    world.device.throwOnCall = false;
    // A good request afterwards is still answered, so the listener goes on serving after abandoned
    // exchanges.
    EXPECT_EQ(Exchange("<Req type=\"EraseCard\"/>\0"s),
              "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>注销卡成功 "
              "</ResultMessage><CardNo>0</CardNo></DoorResponse>\0"s);
}

// A date or time left out or cut short would make a card valid from 1899, until midnight or in
// the year 24: the request is closed without a reply and no card is written.
TEST_F(DoorlockLoopbackTest, AnIssueWithoutAWholeDateAndTimeIsClosedWithoutACard)
{
    world.option.UseNativeDoorlockDb = true;
    world.option.SaveDoorlockRecord = true;
    const std::pair<std::string, std::string> cuts[] = {{"<g>2024-05-06</g>", "<g></g>"},
                                                        {"<h>14:00:00</h>", "<h/>"},
                                                        {"<j>12:00:00</j>", "<j></j>"},
                                                        {"<i>2024-05-07</i>", "<i>24-05-07</i>"}};
    // Each cut is applied to a fresh copy of kIssue, so only one field is wrong at a time.
    for (const auto &[whole, cut] : cuts) {
        std::string request = kIssue;
        request.replace(request.find(whole), whole.size(), cut);
        SCOPED_TRACE(request);
        EXPECT_EQ(Exchange(request + "\0"s), "");
    }
    // Because no cut request reached the device, no card was written for any of them.
    EXPECT_TRUE(world.device.Calls().empty());
    EXPECT_EQ(world.Rows("select count(*) from T_IssueCardRecord"), (Rows{{"0"}}));
    EXPECT_EQ(world.Rows("select count(*) from T_Room"), (Rows{{"0"}}));
}

} // namespace
