/*
 * Tests the member request handler against a recording device. The handler parses an XML request
 * and picks the operation from the trimmed, case-sensitive type attribute. It takes the root
 * element's child elements by position, whatever their names, and calls the device through its
 * monitor. It then writes one escaped XML reply and logs the outcome. The fixture builds each
 * request with helper functions, serves it through a fresh handler, and compares the connection's
 * writes, the device's recorded arguments and the log text against expected values built the same
 * way.
 */
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "tests/common/FakeConnection.h"
#include "tests/member/MemberTestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A member device that records its calls and answers as told; it also notes whether the
// device lock was held during each call.
class TRecordingMember : public member::TBaseMember {
  public:
    // Records the four strings and the channel, then answers with writeResult.
    bool WriteCard(const std::string &CardNo, const std::string &Extra1, const std::string &Extra2,
                   const std::string &Extra3, std::int32_t Channel) override
    {
        ++writes;
        args = {CardNo, Extra1, Extra2, Extra3};
        channel = Channel;
        // Held asks, from another thread, whether the monitor is busy; if it is, the handler is
        // calling the device under the device lock.
        lockHeld = probe && probe->Held();
        return writeResult;
    }
    bool ReadCard(bool ReadFlag, std::string &CardNo, std::string &Password, std::string &ExpireDate,
                  std::string &GuestName, std::string &Score, std::int32_t Channel) override
    {
        ++reads;
        readFlag = ReadFlag;
        channel = Channel;
        lockHeld = probe && probe->Held();
        // Shows whether the handler passed in empty output strings, so any value in the reply must
        // have come from this call.
        outputsEmptyOnEntry = (CardNo + Password + ExpireDate + GuestName + Score).empty();
        // The outputs are filled even when readResult is false; this lets the failed-read test
        // show that the handler throws those values away.
        CardNo = cardNo, Password = password, ExpireDate = expireDate, GuestName = guestName, Score = score;
        return readResult;
    }

    // Tests set these before serving a request to choose what the device returns.
    bool writeResult = true, readResult = true;
    std::string cardNo = "00012345", password, expireDate, guestName, score;

    int writes = 0, reads = 0;
    std::vector<std::string> args;
    std::int32_t channel = 0;
    bool readFlag = false, lockHeld = false, outputsEmptyOnEntry = false;
    TLockProbe *probe = nullptr;
};

class MemberMessageHandlerTest : public ::testing::Test {
  protected:
    // The probe is attached here instead of in the member initialiser because the device is
    // declared before the probe.
    void SetUp() override { device.probe = &probe; }

    // Serves the request through the given device slot; true when HandleRequest returned normally.
    bool Serve(const std::string &request, host::TDeviceMonitor<member::TBaseMember> &slot)
    {
        member::TMemberMessageHandler handler(env.log, slot);
        // Malformed requests make HandleRequest throw; Serve turns this into false so a test can
        // check the failure without ending.
        try {
            handler.HandleRequest(connection, request);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    bool Serve(const std::string &request) { return Serve(request, monitor); }

    static std::string Reply(const std::string &code, const std::string &message, const std::string &cardNo,
                             const std::string &expireDate = "", const std::string &guestName = "",
                             const std::string &score = "", const std::string &password = "")
    {
        // The expected reply always has these nine elements in this fixed order, ends with a
        // single NUL byte, and has an empty RequestID even when the request carries one.
        return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
               "</ResultMessage><CardNo>" + cardNo + "</CardNo><ExpireDate>" + expireDate + "</ExpireDate><GuestName>" +
               guestName + "</GuestName><Score>" + score + "</Score><Password>" + password +
               "</Password></DoorResponse>" + std::string(1, '\0');
    }

    // Children by position: RequestID, CardNo, Extra1, Extra2, Extra3, and then whatever `more`
    // holds, so the first element in `more` is the sixth child, which the handler reads as the
    // channel.
    static std::string WriteRequest(const std::string &cardNo, const std::string &more = "")
    {
        return "<Request type=\"WriteMemberCard\"><RequestID>REQ-9</RequestID><CardNo>" + cardNo +
               "</CardNo><Extra1>a</Extra1><Extra2>b</Extra2><Extra3>c</Extra3>" + more + "</Request>";
    }

    // ReadFlag is the second child; the first element in `more` becomes the third child, which is
    // the read channel.
    static std::string ReadRequest(const std::string &readFlag, const std::string &more = "")
    {
        return "<Request type=\"ReadMemberCard\"><RequestID>REQ-9</RequestID><ReadFlag>" + readFlag + "</ReadFlag>" +
               more + "</Request>";
    }

    TMemberEnvironment env;
    TRecordingMember device;
    host::TDeviceMonitor<member::TBaseMember> monitor{&device};
    TLockProbe probe{monitor};
    TFakeConnection connection;
};

TEST_F(MemberMessageHandlerTest, SuccessfulWrite)
{
    const std::string request = WriteRequest("12345678");
    EXPECT_TRUE(Serve(request));
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "写卡成功", "12345678")}));
    EXPECT_EQ(device.args, (std::vector<std::string>{"12345678", "a", "b", "c"}));
    // When the request has no sixth child, the channel defaults to -1.
    EXPECT_EQ(device.channel, -1);
    EXPECT_TRUE(device.lockHeld);
    EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("收到消息: \r\n" + request) +
                                 TMemberEnvironment::Entry("写卡成功,卡号为:12345678"));
}

TEST_F(MemberMessageHandlerTest, FailedWriteStillCarriesTheCardNumber)
{
    device.writeResult = false;
    EXPECT_TRUE(Serve(WriteRequest("88")));
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("500", "写卡失败", "88")}));
    EXPECT_NE(env.LogText().find(TMemberEnvironment::Entry("写卡失败,卡号为:88")), std::string::npos);
}

TEST_F(MemberMessageHandlerTest, SuccessfulReadFiltersTheCardNumberAndOrdersTheFields)
{
    // The trailing space and the dash are removed, so the reply carries 12345678.
    device.cardNo = "1234-5678 ";
    device.password = "pw1";
    device.expireDate = "2027-01-31";
    device.guestName = "张三";
    device.score = "120";
    const std::string request = ReadRequest("1");
    EXPECT_TRUE(Serve(request));
    EXPECT_EQ(connection.writes,
              (std::vector<std::string>{Reply("200", "读卡成功", "12345678", "2027-01-31", "张三", "120", "pw1")}));
    EXPECT_TRUE(device.readFlag);
    EXPECT_EQ(device.channel, -1);
    EXPECT_TRUE(device.lockHeld);
    // Confirms that the handler cleared the output strings before the call.
    EXPECT_TRUE(device.outputsEmptyOnEntry);
    EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("收到消息: \r\n" + request) +
                                 TMemberEnvironment::Entry("读卡成功，卡号为：12345678"));
}

TEST_F(MemberMessageHandlerTest, CardNumberKeepsOnlyAsciiLettersAndDigits)
{
    // Only A-Z, a-z and 0-9 survive: the underscore, space, tab and Chinese character are dropped,
    // leaving abCD09Z.
    device.cardNo = "ab_CD 09\t卡Z";
    EXPECT_TRUE(Serve(ReadRequest("0")));
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "读卡成功", "abCD09Z")}));
}

TEST_F(MemberMessageHandlerTest, FailedReadRepliesWithEmptyFields)
{
    device.readResult = false;
    device.password = "pw1";
    device.guestName = "张三";
    EXPECT_TRUE(Serve(ReadRequest("1")));
    // On a failed read, every field in the reply is empty, even though the device filled in
    // password and guest name.
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("500", "读卡失败", "")}));
    EXPECT_NE(env.LogText().find(TMemberEnvironment::Entry("读卡失败")), std::string::npos);
}

TEST_F(MemberMessageHandlerTest, WithoutADeviceEveryCardOperationFails)
{
    // A default-built monitor holds no device, yet each operation still gets a 500 reply instead
    // of an exception.
    host::TDeviceMonitor<member::TBaseMember> none;
    EXPECT_TRUE(Serve(WriteRequest("88"), none));
    EXPECT_TRUE(Serve(ReadRequest("1"), none));
    EXPECT_EQ(connection.writes,
              (std::vector<std::string>{Reply("500", "写卡失败", "88"), Reply("500", "读卡失败", "")}));

    // A plain TBaseMember, without overrides, also makes both operations fail.
    member::TBaseMember bare;
    host::TDeviceMonitor<member::TBaseMember> bareSlot(&bare);
    connection.writes.clear();
    EXPECT_TRUE(Serve(WriteRequest("88"), bareSlot));
    EXPECT_TRUE(Serve(ReadRequest("1"), bareSlot));
    EXPECT_EQ(connection.writes,
              (std::vector<std::string>{Reply("500", "写卡失败", "88"), Reply("500", "读卡失败", "")}));
}

TEST_F(MemberMessageHandlerTest, WriteChannelIsTheSixthChild)
{
    // Leading space and a `$` hexadecimal prefix are accepted, so `$10` gives 16; text that is not
    // a number, an empty element or a missing sixth child gives -1; in the last case `<a>11</a>`
    // is the sixth child, so 11 wins over the `<b>5</b>` that follows it.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"<Channel>11</Channel>", 11},  {"<Channel>x</Channel>", -1},   {"", -1},
        {"<Channel> 12</Channel>", 12}, {"<Channel>$10</Channel>", 16}, {"<Channel/>", -1},
        {"<a>11</a><b>5</b>", 11}};
    for (const auto &[more, channel] : cases) {
        SCOPED_TRACE(more);
        // The channel is reset for each case, so a stale value cannot pass the check.
        device.channel = 0;
        EXPECT_TRUE(Serve(WriteRequest("1", more)));
        EXPECT_EQ(device.channel, channel);
    }
}

TEST_F(MemberMessageHandlerTest, ReadFlagAndChannelComeFromTheChildren)
{
    // Only a flag value of 1 means true, so 2 reads as false; ` 1` and the hexadecimal `$1` also
    // give true. The channel is the third child: `abc` gives -1, and in `<C>-1</C><D>11</D>` the
    // third child holds -1, so the 11 in the fourth child is never used.
    struct {
        std::string readFlag, more;
        bool flag;
        std::int32_t channel;
    } const cases[] = {{"1", "", true, -1},
                       {"0", "", false, -1},
                       {"2", "", false, -1},
                       {" 1", "", true, -1},
                       {"$1", "", true, -1},
                       {"1", "<Channel>11</Channel>", true, 11},
                       {"0", "<C>abc</C>", false, -1},
                       {"0", "<C>-1</C><D>11</D>", false, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.readFlag + c.more);
        EXPECT_TRUE(Serve(ReadRequest(c.readFlag, c.more)));
        EXPECT_EQ(device.readFlag, c.flag);
        EXPECT_EQ(device.channel, c.channel);
    }
    // Every one of the eight cases reached the device.
    EXPECT_EQ(device.reads, 8);
}

TEST_F(MemberMessageHandlerTest, ChildrenAreTakenByPositionWhateverTheirNames)
{
    // The declaration, the top-level comment, the text node and the inner comment are not counted
    // as children. This makes `<p/>` the first child, `<q>1</q>` the flag and `<r>11</r>` the
    // channel.
    EXPECT_TRUE(Serve("<?xml version=\"1.0\"?><!-- PMS --><x type=\"ReadMemberCard\">text<!--c--><p/>"
                      "<q>1</q><r>11</r></x>"));
    EXPECT_TRUE(device.readFlag);
    EXPECT_EQ(device.channel, 11);
    EXPECT_TRUE(Serve("<w type=\"WriteMemberCard\"><a/><b>77</b><c/><d/><e/></w>"));
    // The empty `<c/>`, `<d/>` and `<e/>` elements give empty extras instead of an error.
    EXPECT_EQ(device.args, (std::vector<std::string>{"77", "", "", ""}));
}

TEST_F(MemberMessageHandlerTest, TypeIsTrimmedAndCaseSensitive)
{
    // Spaces, tabs, CR and LF around the type value are trimmed before it is compared.
    EXPECT_TRUE(Serve("<Request type=\"  WriteMemberCard\t\r\n \"><a/><b>1</b><c/><d/><e/></Request>"));
    EXPECT_TRUE(Serve("<Request type=\" ReadMemberCard \"><a/><b>1</b></Request>"));
    EXPECT_EQ(connection.writes.size(), 2u);

    connection.writes.clear();
    // Each of these gets no reply and no device call, only the received-message log entry. They
    // cover a different case, a missing attribute, an unknown type, and a space inside the type
    // name.
    const std::string others[] = {
        "<Request type=\"writemembercard\"><a/><b>1</b><c/><d/><e/></Request>",
        "<Request type=\"READMEMBERCARD\"><a/><b>1</b></Request>", "<Request><a/><b>1</b><c/><d/><e/></Request>",
        "<Request type=\"WriteDoorCard\"><a/><b>1</b><c/><d/><e/></Request>", "<Request type=\"Write MemberCard\"/>"};
    for (const std::string &request : others) {
        SCOPED_TRACE(request);
        // The log file is deleted before each case, so LogText holds only that request's entry.
        std::remove(env.logPath.c_str());
        EXPECT_TRUE(Serve(request));
        EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("收到消息: \r\n" + request));
    }
    EXPECT_TRUE(connection.writes.empty());
    EXPECT_EQ(device.writes, 1);
    EXPECT_EQ(device.reads, 1);
}

TEST_F(MemberMessageHandlerTest, MalformedRequestsThrowBeforeAnyCardOperation)
{
    // Each of these throws after the received-message entry is logged and before any device call.
    // The cases cover empty or non-XML text, a document without a root, an unclosed root, a write
    // with fewer than five children, a read with fewer than two, and a read flag that is empty or
    // not a number. A bad channel, by contrast, only gives -1.
    const std::string cases[] = {"",
                                 "not xml",
                                 "<?xml version=\"1.0\"?>",
                                 "<Request type=\"WriteMemberCard\"><a/><b>1</b>",
                                 "<Request type=\"WriteMemberCard\"><a/><b>1</b><c/><d/></Request>",
                                 "<Request type=\"WriteMemberCard\"><a/></Request>",
                                 "<Request type=\"ReadMemberCard\"><a/></Request>",
                                 "<Request type=\"ReadMemberCard\"><a/><b>abc</b></Request>",
                                 "<Request type=\"ReadMemberCard\"><a/><b></b></Request>"};
    for (const std::string &request : cases) {
        SCOPED_TRACE(request);
        std::remove(env.logPath.c_str());
        EXPECT_FALSE(Serve(request));
        EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("收到消息: \r\n" + request));
    }
    EXPECT_TRUE(connection.writes.empty());
    // None of these requests reached the device.
    EXPECT_EQ(device.writes + device.reads, 0);
}

TEST_F(MemberMessageHandlerTest, ValuesAreEscapedInTheReplyOnly)
{
    // Entities are decoded before the card number reaches the device and the log, then escaped
    // again in the reply. In the reply only `&`, `<` and `>` are escaped; the quote and the
    // apostrophe stay as they are.
    EXPECT_TRUE(Serve(WriteRequest("1&amp;2&lt;3&gt;\"'")));
    EXPECT_EQ(device.args.at(0), "1&2<3>\"'");
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "写卡成功", "1&amp;2&lt;3&gt;\"'")}));
    EXPECT_NE(env.LogText().find(TMemberEnvironment::Entry("写卡成功,卡号为:1&2<3>\"'")), std::string::npos);

    connection.writes.clear();
    device.password = "<&>";
    device.guestName = "A&B";
    device.expireDate = "x>y";
    device.score = "<1>";
    EXPECT_TRUE(Serve(ReadRequest("0")));
    // All read fields are escaped the same way, and each one goes into its own element in the
    // fixed order.
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "读卡成功", "00012345", "x&gt;y", "A&amp;B",
                                                                 "&lt;1&gt;", "&lt;&amp;&gt;")}));
}

TEST_F(MemberMessageHandlerTest, WhiteSpaceValuesAreValues)
{
    // Whitespace-only values are passed through unchanged, except that the CR LF pair reaches the
    // device as a single LF after XML line-end normalisation.
    EXPECT_TRUE(Serve("<Request type=\"WriteMemberCard\"><a/><b> </b><c>\t</c><d>\r\n</d><e>  </e></Request>"));
    EXPECT_EQ(device.args, (std::vector<std::string>{" ", "\t", "\n", "  "}));
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "写卡成功", " ")}));
}

TEST_F(MemberMessageHandlerTest, DeviceTextXmlCannotCarryGoesOutAsReplacementCharacters)
{
    // The literal is split so that `B` is not read as part of the `\x01` hexadecimal escape; the
    // same applies to `2026` after `\xFF` below.
    device.guestName = "A\x01"
                       "B";
    device.expireDate = "\xFF"
                        "2026";
    device.score = "\xEF\xBF\xBE";
    // A tab and a well-formed multibyte sequence pass through unchanged, while the three values
    // above are each expected to come out with replacement characters.
    device.password = "\t\xE4\xB8\xAD";
    EXPECT_TRUE(Serve(ReadRequest("0")));
    EXPECT_EQ(connection.writes, (std::vector<std::string>{Reply("200", "读卡成功", "00012345",
                                                                 "\xEF\xBF\xBD"
                                                                 "2026",
                                                                 "A\xEF\xBF\xBD"
                                                                 "B",
                                                                 "\xEF\xBF\xBD", "\t\xE4\xB8\xAD")}));
}

TEST_F(MemberMessageHandlerTest, ChineseTextGoesOutAsUtf8)
{
    EXPECT_TRUE(Serve(WriteRequest("卡")));
    ASSERT_EQ(connection.writes.size(), 1u);
    EXPECT_NE(connection.writes[0].find("<CardNo>\xE5\x8D\xA1</CardNo>"), std::string::npos);
    // The success message is compared as raw bytes, so the check does not depend on how the test
    // source is encoded.
    EXPECT_NE(connection.writes[0].find("<ResultMessage>\xE5\x86\x99\xE5\x8D\xA1\xE6\x88\x90\xE5\x8A\x9F<"),
              std::string::npos);
}

TEST_F(MemberMessageHandlerTest, AFailedReplyWriteIsIgnored)
{
    // The reply write fails, yet HandleRequest returns normally, and the device call and the log
    // entry have already happened.
    connection.failWrites = true;
    EXPECT_TRUE(Serve(WriteRequest("5")));
    EXPECT_EQ(device.writes, 1);
    EXPECT_NE(env.LogText().find("写卡成功,卡号为:5"), std::string::npos);
}

TEST(MemberResponseTest, EmptyResponseIsTheBareDocument)
{
    // A default TResponse renders every element empty and, unlike the handler's replies, has no
    // trailing NUL.
    EXPECT_EQ(member::TResponse().ToXml(),
              "<DoorResponse><RequestID></RequestID><ResultCode></ResultCode><ResultMessage></ResultMessage>"
              "<CardNo></CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score>"
              "<Password></Password></DoorResponse>");
}

} // namespace
