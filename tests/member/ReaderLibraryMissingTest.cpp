// Built twice: once into a directory without a reader library, once beside one that lacks the
// MwReadcard export. Either way every card operation fails with the loader's reason in the log.

#include "member/MemberMessageHandlerUnit.h"
#include "member/VeliskMemberUnit.h"
#include "tests/common/FakeConnection.h"
#include "tests/member/MemberTestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class ReaderLibraryMissingTest : public ::testing::Test {
  protected:
    TMemberEnvironment env;
    // No option dialog is supplied; the device reads its settings from env.option and writes to
    // env.log.
    member::TVeliskMember device{env.option, env.log, nullptr};
    // Every failure line begins with this text after its timestamp, and the loader's own message
    // follows it.
    const std::string reason = "Unable to load the card reader library: ";
};

TEST_F(ReaderLibraryMissingTest, CardOperationsFailWithTheLoadersReason)
{
    EXPECT_FALSE(device.WriteCard("12345678", "", "", "", -1));
    std::string cardNo, password, expireDate, guestName, score;
    EXPECT_FALSE(device.ReadCard(false, cardNo, password, expireDate, guestName, score, -1));
    // A failed read leaves the card number empty.
    EXPECT_EQ(cardNo, "");

    const std::string log = env.LogText();
    const std::string first = log.substr(0, log.find("\r\n"));
    EXPECT_EQ(first.rfind("2026-12-15 09:05:07 " + reason, 0), 0u) << log;
    EXPECT_NE(first.find(MISSING_PART), std::string::npos) << first;
    // Everything after the first line is that same line once more, so each of the two operations
    // logs only the loader's reason and no open entry.
    EXPECT_EQ(log.substr(first.size() + 2), first + "\r\n"); // one line each, nothing else
}

TEST_F(ReaderLibraryMissingTest, ManualOpenAndCloseOnlyLog)
{
    EXPECT_FALSE(device.OpenDevice());
    // A failed open leaves the handle at 0.
    EXPECT_EQ(device.PortHandle(), 0);
    // Closing still reports success though nothing was opened.
    EXPECT_TRUE(device.CloseDevice());
    const std::string log = env.LogText();
    // The open-failure entry names the configured port, COM1 by default, and the loader's reason
    // is logged as well.
    EXPECT_NE(log.find(TMemberEnvironment::Entry("卡设备打开失败:COM1")), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos);
}

TEST_F(ReaderLibraryMissingTest, RequestsAreAnsweredWithFailure)
{
    host::TDeviceMonitor<member::TBaseMember> monitor(&device);
    TFakeConnection connection;
    member::TMemberMessageHandler handler(env.log, monitor);
    // The card number 88 in <b> is echoed in the failure reply.
    handler.HandleRequest(connection, "<r type=\"WriteMemberCard\"><a/><b>88</b><c/><d/><e/></r>");
    handler.HandleRequest(connection, "<r type=\"ReadMemberCard\"><a/><b>1</b></r>");
    // Each request is answered with exactly one write on the connection.
    ASSERT_EQ(connection.writes.size(), 2u);
    EXPECT_NE(connection.writes[0].find("<ResultCode>500</ResultCode><ResultMessage>写卡失败</ResultMessage>"
                                        "<CardNo>88</CardNo>"),
              std::string::npos);
    EXPECT_NE(connection.writes[1].find("<ResultCode>500</ResultCode><ResultMessage>读卡失败</ResultMessage>"),
              std::string::npos);
}

} // namespace
