// The real program with the simulated reader: a card number written with cardclient reads back,
// and the log holds the entries of both requests. The program, its installation settings and the
// reader library are copied into a temporary directory, where the program also keeps its
// settings, its log and the simulated card. Without a display, a port that is taken ends the
// program with a failure, and a termination signal during the start-up ends it in order. What the
// program makes there is writable by its group.

#include "tests/common/FreePort.h"
#include "tests/common/ProgramHarness.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

// The program with the simulated reader; tests without a running program start it themselves.
class InstalledProgram : public ::testing::Test {
  protected:
    void TearDown() override
    {
        // What the program wrote stays in the test's output, sanitizer reports included.
        std::fputs(program.StdErr().c_str(), stderr);
    }

    TInstalledProgram program{CARDINTERFACE_EXE, INSTALL_INI, SIMULATOR_LIB, CARDCLIENT_EXE};
    const TTempDir &dir = program.Dir();
};

class EndToEndTest : public InstalledProgram {
  protected:
    void SetUp() override
    {
        port = FreePort();
        WriteFile(dir.File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) + "\r\n");
        ASSERT_NO_FATAL_FAILURE(program.Start());
        program.WaitUntilListening(port);
    }

    void TearDown() override
    {
        program.EndInOrder();
        InstalledProgram::TearDown();
    }

    std::string Client(const std::string &command) { return program.Client(port, command); }

    int port = 0;
};

const std::string kWriteRequest = "<MemberRequest type=\"WriteMemberCard\"><RequestID></RequestID>"
                                  "<CardNo>12345678</CardNo><Extra1></Extra1><Extra2></Extra2><Extra3></Extra3>"
                                  "</MemberRequest>";
const std::string kReadRequest =
    "<MemberRequest type=\"ReadMemberCard\"><RequestID></RequestID><ReadFlag>0</ReadFlag></MemberRequest>";

TEST_F(EndToEndTest, CardNumberWrittenWithTheClientReadsBack)
{
    const auto [written, writeStatus] = RunCommand(Client("write 12345678"));
    EXPECT_EQ(writeStatus, 0);
    EXPECT_EQ(written, "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>"
                       "<ResultMessage>写卡成功</ResultMessage><CardNo>12345678</CardNo><ExpireDate></ExpireDate>"
                       "<GuestName></GuestName><Score></Score><Password></Password></DoorResponse>\n");

    const auto [read, readStatus] = RunCommand(Client("read"));
    EXPECT_EQ(readStatus, 0);
    EXPECT_EQ(read, "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>"
                    "<ResultMessage>读卡成功</ResultMessage><CardNo>12345678</CardNo><ExpireDate></ExpireDate>"
                    "<GuestName></GuestName><Score></Score><Password></Password></DoorResponse>\n");

    // A request of another type gets no reply: the client says so.
    std::string request = dir.File("other.xml");
    WriteFile(request, "<MemberRequest type=\"Other\"/>");
    EXPECT_EQ(RunCommand(Client("send " + request)).second, 1);

    EXPECT_EQ(
        RequestEntries(program.LogText()),
        (std::vector<std::string>{"收到消息: ", kWriteRequest, "卡设备打开成功:COM1", "写卡成功, 卡号CardNo=12345678",
                                  "写卡成功,卡号为:12345678", "收到消息: ", kReadRequest, "卡设备打开成功:COM1",
                                  "读卡成功: CardNo=12345678", "读卡成功，卡号为：12345678",
                                  "收到消息: ", "<MemberRequest type=\"Other\"/>"}));
    EXPECT_NE(ReadFile(dir.File("rfl32-card.txt")).find("block 16 4 12345678FFFFFFFFFFFFFFFFFFFFFFFF"),
              std::string::npos);
}

// A card file that cannot be read (a directory in its place) fails the read on the wire; it does
// not pass for a blank card numbered 00000000.
TEST_F(EndToEndTest, ACardFileThatCannotBeReadFailsTheRead)
{
    std::filesystem::create_directory(dir.File("rfl32-card.txt"));
    const auto [read, readStatus] = RunCommand(Client("read"));
    EXPECT_EQ(readStatus, 0);
    EXPECT_EQ(read, "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode>"
                    "<ResultMessage>读卡失败</ResultMessage><CardNo></CardNo><ExpireDate></ExpireDate>"
                    "<GuestName></GuestName><Score></Score><Password></Password></DoorResponse>\n");
    EXPECT_EQ(RequestEntries(program.LogText()),
              (std::vector<std::string>{"收到消息: ", kReadRequest, "卡设备打开成功:COM1", "读卡失败:-3", "读卡失败"}));
}

// A reader call that never returns (the simulated card is a pipe nobody writes to): on SIGTERM
// the program waits the stop limit for the connection, reports it still being served, and ends
// without releasing what that connection uses.
TEST_F(EndToEndTest, AReaderCallThatHangsDoesNotHoldTheEnd)
{
    ASSERT_EQ(::mkfifo(dir.File("rfl32-card.txt").c_str(), 0644), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    const std::string request = kReadRequest + '\0';
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    for (int i = 0; i < 300 && program.LogText().find("卡设备打开成功:COM1") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(program.LogText().find("卡设备打开成功:COM1"), std::string::npos) << program.LogText();

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);
    ::close(client);
    const std::string error = "Could not stop the listener on port " + std::to_string(port) +
                              ": 1 connection is still being served after 5 seconds.";
    EXPECT_NE(program.StdErr().find("TovrelHalvex会员卡接口: " + error + "\n"), std::string::npos) << program.StdErr();
    EXPECT_NE(program.LogText().find(" " + error + "\r\n"), std::string::npos) << program.LogText();
}

TEST_F(InstalledProgram, TakenPortWithoutADisplayEndsWithStatus1)
{
    const int taker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(taker, 1), 0);
    socklen_t length = sizeof(address);
    ::getsockname(taker, reinterpret_cast<sockaddr *>(&address), &length);
    const int port = ntohs(address.sin_port);
    WriteFile(dir.File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) + "\r\n");

    program.Start();
    EXPECT_EQ(program.WaitForEnd(), 1);
    ::close(taker);

    const std::string error =
        "Could not listen on port " + std::to_string(port) + ": the port is already in use by another program.";
    EXPECT_NE(program.StdErr().find("TovrelHalvex会员卡接口: " + error + "\n"), std::string::npos) << program.StdErr();
    EXPECT_NE(program.LogText().find(" " + error + "\r\n"), std::string::npos) << program.LogText();
}

// The service account and the operators' windows share the program's directory through its
// group: the log and the card file that the program makes are writable by the group even when it
// was started with the usual mask 022, and never by others.
TEST_F(InstalledProgram, FilesItMakesAreWritableByItsGroup)
{
    const int port = FreePort();
    WriteFile(dir.File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) + "\r\n");
    const mode_t mask = ::umask(022);
    program.Start();
    ::umask(mask);
    ASSERT_NO_FATAL_FAILURE(program.WaitUntilListening(port));
    EXPECT_EQ(RunCommand(program.Client(port, "write 12345678")).second, 0);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForEnd(), 0);

    std::vector<std::string> made{dir.File("rfl32-card.txt")};
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".LOG")
            made.push_back(entry.path().string());
    ASSERT_EQ(made.size(), 2u) << "no log";
    for (const std::string &file : made) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << file;
    }
}

// Option.ini is a named pipe: each time the program opens it, the start-up waits until the test
// writes the settings, so the signal surely comes while the program is still starting.
TEST_F(InstalledProgram, TerminationSignalDuringTheStartUpEndsInOrder)
{
    const std::string settings = dir.File("Option.ini");
    ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);
    const std::string text = "[SysOption]\r\nMemberPortNo=" + std::to_string(FreePort()) + "\r\n";
    program.Start();
    // A write that comes just after the program closed its end must not end the test.
    const auto pipeHandler = ::signal(SIGPIPE, SIG_IGN);
    bool signalled = false;
    std::optional<int> status;
    // Bounded by time, not by rounds: a slow program (under a sanitizer) keeps the pipe open for
    // many quick rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!status && std::chrono::steady_clock::now() < deadline) {
        // Opens only while the program waits in its own open of the file.
        const int fd = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            if (!signalled)
                signalled = program.Signal(SIGTERM);
            [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(fd >= 0 ? 1 : 10));
        status = program.Ended();
    }
    ::signal(SIGPIPE, pipeHandler);
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "the signal killed the program";
    EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
}

} // namespace
