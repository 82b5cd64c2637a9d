// The real program with librfl32-pcsc.so as its reader library, on pcsc-lite's virtual reader
// with an emulated MIFARE Classic 1K card: a card number written with cardclient lands in the
// card's block and reads back; a wrong key fails with "500" and the status word in the log. The
// program, its installation settings and the library (as librfl32.so) are copied into a
// temporary directory, where the program also keeps its settings and its log.

#include "tests/common/FreePort.h"
#include "tests/common/ProgramHarness.h"
#include "tests/common/TempDir.h"
#include "tests/pcsc/MifareCardEmulator.h"
#include "tests/pcsc/VirtualReader.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using TBlock = TMifareCardEmulator::TBlock;

std::string Reply(const std::string &code, const std::string &message, const std::string &cardNo)
{
    return "<DoorResponse><RequestID></RequestID><ResultCode>" + code + "</ResultCode><ResultMessage>" + message +
           "</ResultMessage><CardNo>" + cardNo +
           "</CardNo><ExpireDate></ExpireDate><GuestName></GuestName><Score></Score><Password></Password>"
           "</DoorResponse>\n";
}

const std::string kWriteRequest = "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID>"
                                  "<CardNo>12345678</CardNo><Extra1></Extra1><Extra2></Extra2><Extra3></Extra3>"
                                  "</MemberRequest>";
const std::string kReadRequest =
    "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID><ReadFlag>0</ReadFlag></MemberRequest>";
// Sector 2, block 1 of a 1K card.
constexpr int kMemberBlock = 9;
const TBlock kCardData{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

class PcscEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string reason;
        switch (reader.Start(reason)) {
        case TVirtualReader::TStart::Started:
            break;
        case TVirtualReader::TStart::Unavailable:
            GTEST_SKIP() << "pcsc-lite's virtual reader cannot be started here: " << reason;
        case TVirtualReader::TStart::Failed:
            FAIL() << reason;
        }
        std::string error;
        ASSERT_TRUE(card.Insert(reader.CardPort(0), error)) << error;
        ASSERT_TRUE(reader.WaitForCard(0, true)) << "pcscd does not see the card:\n" << reader.Log();

        port = FreePort();
        WriteFile(program.Dir().File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) +
                                                        "\r\n[DoorlockOption]\r\nPortName=USB\r\nLen=2\r\nBlock=1\r\n");
        ASSERT_NO_FATAL_FAILURE(program.Start());
        program.WaitUntilListening(port);
    }

    void TearDown() override
    {
        if (program.Running()) {
            program.Signal(SIGTERM);
            program.WaitForEnd();
        }
        std::fputs(program.StdErr().c_str(), stderr);
    }

    std::string Client(const std::string &command) { return program.Client(port, command); }

    TInstalledProgram program{CARDINTERFACE_EXE, INSTALL_INI, RFL32_PCSC_LIB, CARDCLIENT_EXE};
    TVirtualReader reader;
    TMifareCardEmulator card{64, TMifareCardEmulator::StorageCardAtr(0x0001)};
    int port = 0;
};

TEST_F(PcscEndToEndTest, CardNumberWrittenThroughTheProgramReadsBack)
{
    EXPECT_EQ(RunCommand(Client("write 12345678")), std::make_pair(Reply("200", "写卡成功", "12345678"), 0));
    EXPECT_EQ(card.Block(kMemberBlock), kCardData);
    EXPECT_EQ(RunCommand(Client("read")), std::make_pair(Reply("200", "读卡成功", "12345678"), 0));

    EXPECT_EQ(
        RequestEntries(program.LogText()),
        (std::vector<std::string>{"收到消息: ", kWriteRequest, "卡设备打开成功:USB", "写卡成功, 卡号CardNo=12345678",
                                  "写卡成功,卡号为:12345678", "收到消息: ", kReadRequest, "卡设备打开成功:USB",
                                  "读卡成功: CardNo=12345678", "读卡成功，卡号为：12345678"}));
}

TEST_F(PcscEndToEndTest, WrongKeyFailsWith500AndTheStatusWordInTheLog)
{
    card.SetKeyA(2, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}); // the settings keep the transport key

    EXPECT_EQ(RunCommand(Client("write 12345678")), std::make_pair(Reply("500", "写卡失败", "12345678"), 0));
    EXPECT_EQ(RunCommand(Client("read")), std::make_pair(Reply("500", "读卡失败", ""), 0));
    EXPECT_EQ(card.Block(kMemberBlock), TBlock{});

    // 25344 is the status word 63 00: the card refused the key.
    EXPECT_EQ(RequestEntries(program.LogText()),
              (std::vector<std::string>{"收到消息: ", kWriteRequest, "卡设备打开成功:USB", "写卡失败, r=25344",
                                        "写卡失败,卡号为:12345678", "收到消息: ", kReadRequest, "卡设备打开成功:USB",
                                        "读卡失败:25344", "读卡失败"}));
}

} // namespace
