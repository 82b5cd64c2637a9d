// The real program with librfl32-pcsc.so as its reader library, on pcsc-lite's virtual reader
// with an emulated MIFARE Classic 1K card: a card number written with cardclient lands in the
// card's block and reads back; a wrong key fails with "500" and the status word in the log. The
// program, its installation settings and the library (as librfl32.so) are copied into a
// temporary directory, where the program also keeps its settings and its log.

#include "tests/common/TempDir.h"
#include "tests/pcsc/MifareCardEmulator.h"
#include "tests/pcsc/VirtualReader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace testing_support;

namespace {

using TBlock = TMifareCardEmulator::TBlock;

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd); // a connection that sends nothing is served with nothing
    return connected;
}

// Runs a command; its standard output and exit status.
std::pair<std::string, int> RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"", -1};
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The log's entries from the first received request on, "yyyy-mm-dd hh:nn:ss " taken off.
std::vector<std::string> RequestEntries(const std::string &log)
{
    static const std::string stamp = "dddd-dd-dd dd:dd:dd ";
    std::vector<std::string> lines;
    bool started = false;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        bool stamped = line.size() >= stamp.size();
        for (std::size_t i = 0; stamped && i < stamp.size(); ++i)
            stamped = stamp[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == stamp[i];
        if (stamped)
            line.erase(0, stamp.size());
        started = started || line.rfind("收到消息: ", 0) == 0;
        if (started)
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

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

        namespace fs = std::filesystem;
        fs::copy_file(CARDINTERFACE_EXE, dir.File("cardinterface"));
        fs::copy_file(INSTALL_INI, dir.File("Install.ini"));
        fs::copy_file(RFL32_PCSC_LIB, dir.File("librfl32.so"));
        port = FreePort();
        WriteFile(dir.File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) +
                                              "\r\n[DoorlockOption]\r\nPortName=USB\r\nLen=2\r\nBlock=1\r\n");

        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir("/") != 0)
                ::_exit(126);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string program = dir.File("cardinterface");
            ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 300 && !Accepts(port); ++i) { // up to 30 s for start-up
            int status;
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended during start-up";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(Accepts(port)) << "the program does not listen on port " << port;
    }

    void TearDown() override
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 300 && ended == 0; ++i) { // up to 30 s for the orderly shut-down
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not stop on SIGTERM";
        }
    }

    std::string Client(const std::string &command)
    {
        return std::string(CARDCLIENT_EXE) + " --host 127.0.0.1 --port " + std::to_string(port) + " " + command;
    }

    std::string LogText() const
    {
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().extension() == ".LOG")
                return ReadFile(entry.path().string());
        return "";
    }

    TTempDir dir;
    TVirtualReader reader;
    TMifareCardEmulator card{64, TMifareCardEmulator::StorageCardAtr(0x0001)};
    int port = 0;
    pid_t pid = -1;
};

TEST_F(PcscEndToEndTest, CardNumberWrittenThroughTheProgramReadsBack)
{
    EXPECT_EQ(RunCommand(Client("write 12345678")), std::make_pair(Reply("200", "写卡成功", "12345678"), 0));
    EXPECT_EQ(card.Block(kMemberBlock), kCardData);
    EXPECT_EQ(RunCommand(Client("read")), std::make_pair(Reply("200", "读卡成功", "12345678"), 0));

    EXPECT_EQ(
        RequestEntries(LogText()),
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
    EXPECT_EQ(RequestEntries(LogText()),
              (std::vector<std::string>{"收到消息: ", kWriteRequest, "卡设备打开成功:USB", "写卡失败, r=25344",
                                        "写卡失败,卡号为:12345678", "收到消息: ", kReadRequest, "卡设备打开成功:USB",
                                        "读卡失败:25344", "读卡失败"}));
}

} // namespace
