// The real program with the simulated reader: a card number written with cardclient reads back,
// and the log holds the entries of both requests. The program, its installation settings and the
// reader library are copied into a temporary directory, where the program also keeps its
// settings, its log and the simulated card. Without a display, a port that is taken ends the
// program with a failure, and a termination signal during the start-up ends it in order.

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

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace testing_support;

namespace {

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

// A log line without its leading "yyyy-mm-dd hh:nn:ss " time stamp; other lines unchanged.
std::string WithoutStamp(const std::string &line)
{
    static const std::string form = "dddd-dd-dd dd:dd:dd ";
    if (line.size() < form.size())
        return line;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i])
            return line;
    return line.substr(form.size());
}

// The log's entries from the first received request on, time stamps taken off.
std::vector<std::string> RequestEntries(const std::string &log)
{
    std::vector<std::string> lines;
    bool started = false;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = WithoutStamp(log.substr(start, end - start));
        started = started || line.rfind("收到消息: ", 0) == 0;
        if (started)
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The program, its installation settings and the reader library in a fresh directory; Start()
// runs it there without a display, its standard error kept in a file.
class InstalledProgram : public ::testing::Test {
  protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy_file(CARDINTERFACE_EXE, dir.File("cardinterface"));
        fs::copy_file(INSTALL_INI, dir.File("Install.ini"));
        fs::copy_file(SIMULATOR_LIB, dir.File("librfl32.so"));
    }

    void TearDown() override
    {
        // What the program wrote stays in the test's output, sanitizer reports included.
        std::fputs(StdErr().c_str(), stderr);
    }

    void Start()
    {
        pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Started from another directory: everything it keeps must land beside the program.
            if (::chdir("/") != 0)
                ::_exit(126);
            const int err = ::open(dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::dup2(err, 2) < 0)
                ::_exit(125);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string program = dir.File("cardinterface");
            ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }

    // Waits up to 30 s for the program to end by itself; its exit status, or -1 when it was
    // killed by a signal or had to be killed.
    int WaitForEnd()
    {
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 300 && ended == 0; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end by itself";
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string LogText() const
    {
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().extension() == ".LOG")
                return ReadFile(entry.path().string());
        return "";
    }

    std::string StdErr() const { return ReadFile(dir.File("stderr.txt")); }

    TTempDir dir;
    pid_t pid = -1;
};

class EndToEndTest : public InstalledProgram {
  protected:
    void SetUp() override
    {
        InstalledProgram::SetUp();
        port = FreePort();
        WriteFile(dir.File("Option.ini"), "[SysOption]\r\nMemberPortNo=" + std::to_string(port) + "\r\n");
        Start();
        for (int i = 0; i < 300 && !Accepts(port); ++i) { // up to 30 s for start-up
            int status;
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the program ended during start-up";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(Accepts(port)) << "the program does not listen on port " << port;
    }

    void TearDown() override
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // A sanitizer that finds a fault at the end (a leak, say) reports it in the status.
            EXPECT_EQ(WaitForEnd(), 0) << "the program did not end in order on SIGTERM";
        }
        InstalledProgram::TearDown();
    }

    std::string Client(const std::string &command)
    {
        return std::string(CARDCLIENT_EXE) + " --host 127.0.0.1 --port " + std::to_string(port) + " " + command;
    }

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
        RequestEntries(LogText()),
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
    EXPECT_EQ(RequestEntries(LogText()),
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
    for (int i = 0; i < 300 && LogText().find("卡设备打开成功:COM1") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(LogText().find("卡设备打开成功:COM1"), std::string::npos) << LogText();

    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0);
    ::close(client);
    const std::string error = "Could not stop the listener on port " + std::to_string(port) +
                              ": 1 connection is still being served after 5 seconds.";
    EXPECT_NE(StdErr().find("TovrelHalvex会员卡接口: " + error + "\n"), std::string::npos) << StdErr();
    EXPECT_NE(LogText().find(" " + error + "\r\n"), std::string::npos) << LogText();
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

    Start();
    EXPECT_EQ(WaitForEnd(), 1);
    ::close(taker);

    const std::string error =
        "Could not listen on port " + std::to_string(port) + ": the port is already in use by another program.";
    EXPECT_NE(StdErr().find("TovrelHalvex会员卡接口: " + error + "\n"), std::string::npos) << StdErr();
    EXPECT_NE(LogText().find(" " + error + "\r\n"), std::string::npos) << LogText();
}

// Option.ini is a named pipe: each time the program opens it, the start-up waits until the test
// writes the settings, so the signal surely comes while the program is still starting.
TEST_F(InstalledProgram, TerminationSignalDuringTheStartUpEndsInOrder)
{
    const std::string settings = dir.File("Option.ini");
    ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);
    const std::string text = "[SysOption]\r\nMemberPortNo=" + std::to_string(FreePort()) + "\r\n";
    Start();
    // A write that comes just after the program closed its end must not end the test.
    const auto pipeHandler = ::signal(SIGPIPE, SIG_IGN);
    bool signalled = false;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) { // up to 30 s
        // Opens only while the program waits in its own open of the file.
        const int fd = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            if (!signalled)
                signalled = ::kill(pid, SIGTERM) == 0;
            [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
            ::close(fd);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ended = ::waitpid(pid, &status, WNOHANG);
    }
    ::signal(SIGPIPE, pipeHandler);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
    ASSERT_TRUE(signalled);
    ASSERT_NE(ended, 0) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status)) << "the signal killed the program";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

} // namespace
