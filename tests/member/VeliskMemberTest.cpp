/*
 * Tests member::TVeliskMember against a fake reader library that records every call and answers
 * from a script kept in shared state. Each card operation is expected to open the port, make
 * exactly one MwReadcard call and close the port. It reads the port name, sector (Len), block and
 * key (Password) from the option anew each time. Table-driven cases check how a card number is
 * packed into the 16-byte block, how the key text becomes six bytes, which results count as
 * success and what is logged.
 */
#include "member/VeliskMemberUnit.h"
#include "tests/member/MemberTestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;
using fake_rfl32::TCall;
using fake_rfl32::TCallKind;
using Bytes16 = std::array<std::uint8_t, 16>;
using Bytes6 = std::array<std::uint8_t, 6>;

namespace {

class VeliskMemberTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // FakeReader returns null when the test reader library is not loaded beside the program,
        // and every test needs it.
        fake = FakeReader();
        ASSERT_NE(fake, nullptr) << "the test reader library is not beside the test program";
        // After Reset, OpenPort answers 2 and the card call succeeds, which the first test relies
        // on.
        fake->Reset();
    }

    // Sets a scripted answer of the library.
    void Script(std::int32_t openResult, std::int32_t readcardResult, const std::string &reply)
    {
        // The fake's state is shared with the library's calls, so it is changed under its mutex.
        std::lock_guard lock(fake->mutex);
        fake->openResult = openResult;
        fake->readcardResult = readcardResult;
        fake->replyText = reply;
    }

    std::vector<TCallKind> Kinds()
    {
        std::vector<TCallKind> kinds;
        for (const TCall &call : RecordedCalls())
            kinds.push_back(call.kind);
        return kinds;
    }

    // The one MwReadcard call made.
    TCall CardCall()
    {
        // Expects the calls OpenPort, MwReadcard, ClosePort and returns the middle one; it reads
        // the record afresh, so a test may call it more than once.
        const std::vector<TCall> calls = RecordedCalls();
        EXPECT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls.at(1).kind, TCallKind::MwReadcard);
        return calls.at(1);
    }

    bool Write(const std::string &cardNo) { return device.WriteCard(cardNo, "e1", "e2", "e3", 11); }
    bool Read(std::string &cardNo)
    {
        std::string password, expireDate, guestName, score;
        const bool result = device.ReadCard(true, cardNo, password, expireDate, guestName, score, 11);
        // A read fills only the card number; the other outputs must stay empty.
        EXPECT_EQ(password + expireDate + guestName + score, "");
        return result;
    }

    TMemberEnvironment env;
    member::TVeliskMember device{env.option, env.log, nullptr};
    fake_rfl32::TState *fake = nullptr;
    const std::vector<TCallKind> openUseClose{TCallKind::OpenPort, TCallKind::MwReadcard, TCallKind::ClosePort};
};

const Bytes6 kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TEST_F(VeliskMemberTest, WriteOpensWritesTheBlockWithTheSettingsAndCloses)
{
    EXPECT_TRUE(Write("12345678"));

    const std::vector<TCall> calls = RecordedCalls();
    ASSERT_EQ(Kinds(), openUseClose);
    // Port number 0 is COM1, the default port name.
    EXPECT_EQ(calls[0].port, 0); // COM1
    const TCall &card = calls[1];
    // The handle the open returned goes to both the card call and the close.
    EXPECT_EQ(card.handle, 2);
    EXPECT_EQ(card.data, (Bytes16{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF}));
    // The default Password of twelve F's gives six FF bytes, default Len 16 and Block 4 become
    // sector and block, and mode 1 is a write.
    EXPECT_EQ(card.key, kFactoryKey);
    EXPECT_EQ(card.sector, 16u);
    EXPECT_EQ(card.block, 4u);
    EXPECT_EQ(card.mode, 1u);
    // The reply buffer must be cleared before the call.
    EXPECT_TRUE(card.replyWasClear);
    EXPECT_EQ(calls[2].handle, 2);
    EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("卡设备打开成功:COM1") +
                                 TMemberEnvironment::Entry("写卡成功, 卡号CardNo=12345678"));
}

struct TBlockCase {
    const char *cardNo;
    Bytes16 block;
};

class DataBlockTest : public VeliskMemberTest, public ::testing::WithParamInterface<TBlockCase> {};

TEST_P(DataBlockTest, CardNumberIsPackedIntoTheBlock)
{
    EXPECT_TRUE(Write(GetParam().cardNo));
    // CardCall also checks that exactly one card call was made.
    EXPECT_EQ(CardCall().data, GetParam().block);
}

constexpr std::uint8_t F = 0xFF;
// The number is parsed as an integer, written as at least eight decimal digits, and each pair of
// characters becomes one byte read as hex: "123" gives "00000123", so 00 00 01 23. In "123456789"
// the lone 9 becomes 09, "$FF" is 255, so "00000255", and "  42" passes the parse. Bytes past the
// digits stay FF.
INSTANTIATE_TEST_SUITE_P(
    Table, DataBlockTest,
    ::testing::Values(TBlockCase{"12345678", {0x12, 0x34, 0x56, 0x78, F, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"123", {0x00, 0x00, 0x01, 0x23, F, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"0", {0x00, 0x00, 0x00, 0x00, F, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"123456789", {0x12, 0x34, 0x56, 0x78, 0x09, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"2147483647", {0x21, 0x47, 0x48, 0x36, 0x47, F, F, F, F, F, F, F, F, F, F, F}},
                      // "-00000005": the pair "-0" is not hexadecimal, the single last digit stands alone
                      TBlockCase{"-5", {F, 0x00, 0x00, 0x00, 0x05, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"  42", {0x00, 0x00, 0x00, 0x42, F, F, F, F, F, F, F, F, F, F, F, F}},
                      TBlockCase{"$FF", {0x00, 0x00, 0x02, 0x55, F, F, F, F, F, F, F, F, F, F, F, F}}));

struct TKeyCase {
    const char *text;
    Bytes6 key;
};

class KeyTest : public VeliskMemberTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyTest, KeyTextGivesTheKeyOfWritesAndReads)
{
    env.option.Password = GetParam().text;
    EXPECT_TRUE(Write("1"));
    EXPECT_EQ(CardCall().key, GetParam().key);

    fake->Reset();
    std::string cardNo;
    Read(cardNo);
    EXPECT_EQ(CardCall().key, GetParam().key);
    EXPECT_EQ(CardCall().mode, 0u);
}

// Each pair of hex digits, in either case, gives one byte, and a pair that is not hex gives FF. A
// lone last digit stands alone, so "A" gives 0A; missing bytes are FF, and text past twelve digits
// is ignored.
INSTANTIATE_TEST_SUITE_P(Table, KeyTest,
                         ::testing::Values(TKeyCase{"A0A1A2A3A4A5", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
                                           TKeyCase{"A0A1", {0xA0, 0xA1, F, F, F, F}},
                                           TKeyCase{"ZZ0102030405", {F, 0x01, 0x02, 0x03, 0x04, 0x05}},
                                           TKeyCase{"a0b1c2d3e4f5FFFF", {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}},
                                           TKeyCase{"0102A", {0x01, 0x02, 0x0A, F, F, F}},
                                           TKeyCase{"", {F, F, F, F, F, F}}));

TEST_F(VeliskMemberTest, SectorAndBlockAreTheLowEightBits)
{
    env.option.Len = 300;
    env.option.Block = -1;
    EXPECT_TRUE(Write("1"));
    // Only the low eight bits are passed on: 300 is 256 + 44, and -1 gives 255.
    EXPECT_EQ(CardCall().sector, 44u);
    EXPECT_EQ(CardCall().block, 255u);
}

struct TOpenCase {
    const char *portName;
    std::int32_t openResult;
    bool opened;
};

class OpenDeviceTest : public VeliskMemberTest, public ::testing::WithParamInterface<TOpenCase> {};

// Only a handle above 1 counts as an open, yet the handle is kept whatever it is, so 1, 0 and -5
// are stored as returned.
TEST_P(OpenDeviceTest, OpenSucceedsOnlyAboveOne)
{
    env.option.PortName = GetParam().portName;
    Script(GetParam().openResult, 1, "");
    EXPECT_EQ(device.OpenDevice(), GetParam().opened);
    EXPECT_EQ(device.PortHandle(), GetParam().openResult);
    EXPECT_EQ(env.LogText(),
              TMemberEnvironment::Entry(std::string(GetParam().opened ? "卡设备打开成功:" : "卡设备打开失败:") +
                                        GetParam().portName));
}

INSTANTIATE_TEST_SUITE_P(Table, OpenDeviceTest,
                         ::testing::Values(TOpenCase{"COM1", 1, false}, TOpenCase{"COM1", 2, true},
                                           TOpenCase{"USB", 0, false}, TOpenCase{"COM6", -5, false},
                                           TOpenCase{"COM3", 1000, true}));

TEST_F(VeliskMemberTest, PortNamesGiveThePortNumbers)
{
    const std::pair<const char *, std::int32_t> ports[] = {{"USB", -1}, {"COM1", 0}, {"COM2", 1}, {"COM3", 2},
                                                           {"COM4", 3}, {"COM5", 4}, {"COM6", 5}};
    for (const auto &[name, number] : ports) {
        SCOPED_TRACE(name);
        fake->Reset();
        env.option.PortName = name;
        device.OpenDevice();
        const std::vector<TCall> calls = RecordedCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].port, number);
    }
}

TEST_F(VeliskMemberTest, UnknownPortNameFailsTheOpenWithoutAskingTheLibrary)
{
    for (const char *name : {"com1", "", "COM7", "LPT1"}) {
        SCOPED_TRACE(name);
        // Opening COM1 with handle 7 first leaves a nonzero handle, so the check below shows that
        // the refused open resets it to 0.
        env.option.PortName = "COM1"; // leaves a handle for the refused open to clear
        Script(7, 1, "");
        device.OpenDevice();
        fake->Reset();
        env.option.PortName = name;
        EXPECT_FALSE(device.OpenDevice());
        // The name is refused before the library is asked, so no call is recorded.
        EXPECT_TRUE(RecordedCalls().empty());
        EXPECT_EQ(device.PortHandle(), 0);
    }
    EXPECT_NE(env.LogText().find(TMemberEnvironment::Entry("卡设备打开失败:com1")), std::string::npos);

    // A card operation goes on with the failed handle, as after any failed open.
    fake->Reset();
    // The last name tried, "LPT1", is still set, so this write makes no OpenPort call either.
    Script(2, 0, "");
    EXPECT_FALSE(Write("1"));
    const std::vector<TCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, TCallKind::MwReadcard);
    // The card call still goes ahead on handle 0, and the port is closed afterwards.
    EXPECT_EQ(calls[0].handle, 0);
    EXPECT_EQ(calls[1].kind, TCallKind::ClosePort);
}

TEST_F(VeliskMemberTest, FailedOpenStillWritesWithTheFailedHandle)
{
    // Handle 1 counts as a failed open, and card result 0 fails the write.
    Script(1, 0, "");
    EXPECT_FALSE(Write("12345678"));
    ASSERT_EQ(Kinds(), openUseClose);
    EXPECT_EQ(CardCall().handle, 1);
    EXPECT_EQ(RecordedCalls()[2].handle, 1);
    EXPECT_EQ(env.LogText(),
              TMemberEnvironment::Entry("卡设备打开失败:COM1") + TMemberEnvironment::Entry("写卡失败, r=0"));
}

struct TWriteCase {
    std::int32_t result;
    const char *reply;
    bool written;
    const char *line;
};

class WriteOutcomeTest : public VeliskMemberTest, public ::testing::WithParamInterface<TWriteCase> {};

// Any result other than 1 is a failure, even 2. After a success the logged card number is the
// reply after its first eight characters, at most eight of them.
TEST_P(WriteOutcomeTest, OnlyResultOneIsAWrite)
{
    Script(2, GetParam().result, GetParam().reply);
    EXPECT_EQ(Write("12345678"), GetParam().written);
    EXPECT_EQ(Kinds(), openUseClose);
    EXPECT_EQ(env.LogText(),
              TMemberEnvironment::Entry("卡设备打开成功:COM1") + TMemberEnvironment::Entry(GetParam().line));
}

// "55190100123456789999" logs only 12345678, "551901000123" logs 0123, and an empty reply logs an
// empty number.
INSTANTIATE_TEST_SUITE_P(Table, WriteOutcomeTest,
                         ::testing::Values(TWriteCase{1, "5519010012345678", true, "写卡成功, 卡号CardNo=12345678"},
                                           TWriteCase{1, "55190100123456789999", true, "写卡成功, 卡号CardNo=12345678"},
                                           TWriteCase{1, "551901000123", true, "写卡成功, 卡号CardNo=0123"},
                                           TWriteCase{1, "", true, "写卡成功, 卡号CardNo="},
                                           TWriteCase{0, "5519010012345678", false, "写卡失败, r=0"},
                                           TWriteCase{-3, "", false, "写卡失败, r=-3"},
                                           TWriteCase{2, "", false, "写卡失败, r=2"}));

TEST_F(VeliskMemberTest, CardNumberThatIsNotANumberNeverReachesTheCard)
{
    // Each text fails the integer parse (2147483648 is one past the largest 32-bit int), and the
    // logged message quotes it.
    const std::pair<const char *, const char *> cases[] = {{"abc", "'abc' is not a valid integer value"},
                                                           {"", "'' is not a valid integer value"},
                                                           {"2147483648", "'2147483648' is not a valid integer value"},
                                                           {"12 34", "'12 34' is not a valid integer value"}};
    for (const auto &[cardNo, message] : cases) {
        SCOPED_TRACE(cardNo);
        fake->Reset();
        // The log file is deleted so that each case's log holds only its own two entries.
        std::remove(env.logPath.c_str());
        EXPECT_FALSE(Write(cardNo));
        // The port is still opened and closed, but no card call is made.
        EXPECT_EQ(Kinds(), (std::vector<TCallKind>{TCallKind::OpenPort, TCallKind::ClosePort}));
        EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("卡设备打开成功:COM1") + TMemberEnvironment::Entry(message));
    }
}

struct TReadCase {
    const char *name;
    const char *reply;
    std::int32_t result;
    bool read;
    const char *cardNo;
    const char *line;
};

class ReadOutcomeTest : public VeliskMemberTest, public ::testing::WithParamInterface<TReadCase> {};

// For a read the library's result is ignored. The reply must start with the six-character mark,
// and the card number is up to eight characters from the ninth on.
TEST_P(ReadOutcomeTest, ReplyTextDecides)
{
    Script(2, GetParam().result, GetParam().reply);
    std::string cardNo;
    EXPECT_EQ(Read(cardNo), GetParam().read);
    EXPECT_EQ(cardNo, GetParam().cardNo);
    EXPECT_EQ(Kinds(), openUseClose);
    EXPECT_TRUE(CardCall().replyWasClear);
    EXPECT_EQ(CardCall().sector, 16u);
    EXPECT_EQ(CardCall().block, 4u);
    EXPECT_EQ(env.LogText(),
              TMemberEnvironment::Entry("卡设备打开成功:COM1") + TMemberEnvironment::Entry(GetParam().line));
}

// "551901" alone is enough and gives an empty number. A reply cut short or differing within those
// six characters fails and logs the result. A 56-character reply with no terminator still yields
// only eight characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOutcomeTest,
    ::testing::Values(
        TReadCase{"CardNumber", "551901xx00012345", 1, true, "00012345", "读卡成功: CardNo=00012345"},
        TReadCase{"ResultPlaysNoPart", "551901xx00012345", -7, true, "00012345", "读卡成功: CardNo=00012345"},
        TReadCase{"OnlyEightCharacters", "551901xx0001234567", 1, true, "00012345", "读卡成功: CardNo=00012345"},
        TReadCase{"ShortCardNumber", "551901xx123", 1, true, "123", "读卡成功: CardNo=123"},
        TReadCase{"ExactlyTheMark", "551901", 1, true, "", "读卡成功: CardNo="},
        TReadCase{"FirstCharacterDiffers", "451901xx00012345", 1, false, "", "读卡失败:1"},
        TReadCase{"SixthCharacterDiffers", "551902xx00012345", 0, false, "", "读卡失败:0"},
        TReadCase{"MarkCutShort", "55190", 1, false, "", "读卡失败:1"},
        TReadCase{"Empty", "", -2, false, "", "读卡失败:-2"},
        TReadCase{"FullBufferWithoutTerminator", "551901xxABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUV", 1, true,
                  "ABCDEFGH", "读卡成功: CardNo=ABCDEFGH"}),
    [](const ::testing::TestParamInfo<TReadCase> &row) { return row.param.name; });

TEST_F(VeliskMemberTest, CloseUsesTheLastHandleAndKeepsIt)
{
    // Handle 1 makes the open fail, but it is still kept for the closes.
    Script(1, 1, "");
    device.OpenDevice();
    // Each close reports success and reuses the last handle without clearing it.
    EXPECT_TRUE(device.CloseDevice());
    EXPECT_TRUE(device.CloseDevice());
    const std::vector<TCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, TCallKind::ClosePort);
    EXPECT_EQ(calls[1].handle, 1);
    EXPECT_EQ(calls[2].handle, 1);
    EXPECT_EQ(device.PortHandle(), 1);
    EXPECT_EQ(env.LogText(), TMemberEnvironment::Entry("卡设备打开失败:COM1")); // closing logs nothing
}

TEST_F(VeliskMemberTest, ManualOpenIsFollowedByASecondOpenInACardOperation)
{
    device.OpenDevice();
    EXPECT_TRUE(Write("1"));
    // The manual open's handle is not reused: the write opens the port again, and one close
    // follows.
    EXPECT_EQ(Kinds(), (std::vector<TCallKind>{TCallKind::OpenPort, TCallKind::OpenPort, TCallKind::MwReadcard,
                                               TCallKind::ClosePort}));
}

TEST_F(VeliskMemberTest, SettingsAreReadAtEveryOperation)
{
    // The first write uses the defaults, and the changes below must show in the very next
    // operation without a reload.
    EXPECT_TRUE(Write("1"));
    env.option.PortName = "USB";
    env.option.Len = 2;
    env.option.Block = 1;
    env.option.Password = "000000000000";
    fake->Reset();
    EXPECT_TRUE(Write("1"));
    const std::vector<TCall> calls = RecordedCalls();
    ASSERT_EQ(calls.size(), 3u);
    // USB is port -1, Len 2 and Block 1 become sector and block, and twelve zeros give an all-zero
    // key.
    EXPECT_EQ(calls[0].port, -1);
    EXPECT_EQ(calls[1].sector, 2u);
    EXPECT_EQ(calls[1].block, 1u);
    EXPECT_EQ(calls[1].key, (Bytes6{0, 0, 0, 0, 0, 0}));
}

TEST_F(VeliskMemberTest, ReadyAndBeepNeedNoReader)
{
    EXPECT_TRUE(device.IsReady());
    device.Beep();
    // Neither call reaches the library.
    EXPECT_TRUE(RecordedCalls().empty());
}

TEST_F(VeliskMemberTest, OptionDialogIsTheOneSupplied)
{
    int shown = 0;
    member::TVeliskMember withDialog(env.option, env.log, [&] { ++shown; });
    withDialog.ShowOptionDialog();
    EXPECT_EQ(shown, 1);
    // With no dialog supplied, ShowOptionDialog does nothing.
    device.ShowOptionDialog(); // none supplied: nothing happens
}

} // namespace
