/*
 * Runs an installed copy of the program as a child process and checks it from the test's thread.
 * The constructors copy the program and its files into a fresh temporary directory. Start forks
 * and execs the copy from /, and WaitUntilListening polls the port until the copy accepts
 * connections. WaitForEnd, Ended or the destructor then reap the child, and EndInOrder ends it
 * through WaitForEnd. pid_ is the shared state: it is above zero while a child may still be
 * running and is set to -1 once the child has been reaped. Free helpers run shell commands, probe
 * a loopback port and cut the request part out of a log.
 */
#include "tests/common/ProgramHarness.h"

#include "tests/common/LogStamp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace testing_support {

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A successful connect is enough to show that something listens. A refused connection gives
    // false at once, without waiting for any data.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd); // a connection that sends nothing is served with nothing
    return connected;
}

std::pair<std::string, int> RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"", -1};
    char buffer[4096];
    std::size_t n;
    // Reads until end of file, so the result holds everything the command wrote to its standard
    // output. popen does not capture standard error.
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives the wait status of the shell. A command that was ended by a signal maps to -1
    // rather than to an exit code.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::vector<std::string> RequestEntries(const std::string &log)
{
    std::vector<std::string> lines;
    bool started = false;
    std::size_t start = 0;
    // Splits the log on CRLF. A last line without CRLF runs to the end of the text, and start =
    // end + 2 then passes the size, which ends the loop.
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        // The stamp is taken off before the prefix test, so the test sees the entry text itself.
        if (IsStamped(line))
            line.erase(0, kStampLength);
        // started latches. From the first entry that begins with the received-message prefix,
        // every later line is kept, including unstamped lines that continue a multi-line entry.
        started = started || line.rfind("收到消息: ", 0) == 0;
        if (started)
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

std::vector<TInstalledFile> Beside(const std::string &source, const std::string &name)
{
    // An empty source means no file at all, so a test can install the program without a library.
    if (source.empty())
        return {};
    return {{source, name}};
}

TInstalledProgram::TInstalledProgram(const std::string &program, const std::string &installIni,
                                     const std::string &readerLibrary, const std::string &client)
    : TInstalledProgram(program, installIni, {{readerLibrary, "librfl32.so"}}, client)
{
}

TInstalledProgram::TInstalledProgram(const std::string &program, const std::string &installIni,
                                     const std::vector<TInstalledFile> &files, const std::string &client)
    : programName_(std::filesystem::path(program).filename().string()), client_(client)
{
    namespace fs = std::filesystem;
    // By default copy_file throws when the target already exists or the source is missing, so a
    // bad path fails the test while the object is being built.
    fs::copy_file(program, dir_.File(programName_));
    fs::copy_file(installIni, dir_.File("Install.ini"));
    for (const TInstalledFile &file : files)
        fs::copy_file(file.source, dir_.File(file.name));
}

TInstalledProgram::~TInstalledProgram()
{
    // Killing and then waiting reaps the child, so no running copy and no zombie outlives the
    // test.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void TInstalledProgram::Start()
{
    pid_ = ::fork();
    // A failed fork leaves pid_ at -1 and returns from Start, so later calls neither signal nor
    // wait on a child.
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
        // Changing to / means that relative paths no longer point into the install directory.
        // Whatever the program keeps must therefore be found through its own executable's
        // location.
        if (::chdir("/") != 0)
            ::_exit(126);
        const int err = ::open(dir_.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Each failing step in the child exits with its own code (126, 125 or 127), so the exit
        // status shows which step failed.
        if (err < 0 || ::dup2(err, 2) < 0)
            ::_exit(125);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string program = dir_.File(programName_);
        ::execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
}

void TInstalledProgram::WaitUntilListening(int port)
{
    // 300 rounds of 100 ms make the 30 s limit. Each round first checks that the child is still
    // alive, because a program that has ended will never listen.
    for (int i = 0; i < 300 && !Accepts(port); ++i) { // up to 30 s for start-up
        int status;
        // A non-zero result means the child has ended and been reaped, or that it cannot be waited
        // for. Either way start-up has failed.
        ASSERT_EQ(::waitpid(pid_, &status, WNOHANG), 0) << "the program ended during start-up";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Covers the case where all 300 rounds ran out without a connection being accepted.
    ASSERT_TRUE(Accepts(port)) << "the program does not listen on port " << port;
}

int TInstalledProgram::WaitForEnd()
{
    int status = 0;
    pid_t ended = 0;
    // Polls with WNOHANG. ended becomes the child's pid once the child has been reaped.
    for (int i = 0; i < 300 && ended == 0; ++i) {
        ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A program that does not end by itself is killed and reaped. Its status then shows SIGKILL,
    // so the result is -1.
    if (ended == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        ADD_FAILURE() << "the program did not end by itself";
    }
    // The child is reaped on every path through this method. Clearing pid_ keeps the destructor
    // from signalling a pid that the system may have reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TInstalledProgram::EndInOrder()
{
    if (Running()) {
        Signal(SIGTERM);
        // A non-zero status fails the test without stopping it, so the caller's remaining steps
        // still run.
        EXPECT_EQ(WaitForEnd(), 0) << "the program did not end in order on SIGTERM";
    }
}

bool TInstalledProgram::Signal(int signal)
{
    return pid_ > 0 && ::kill(pid_, signal) == 0;
}

std::optional<int> TInstalledProgram::Ended()
{
    int status = 0;
    // Only a reap of this very child counts. A child that is still running makes waitpid return 0
    // and leaves pid_ unchanged.
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_)
        return std::nullopt;
    pid_ = -1;
    // Returns the raw wait status rather than an exit code, so callers can tell a signal from an
    // exit.
    return status;
}

std::string TInstalledProgram::LogText() const
{
    // Returns the first file with the extension .LOG in listing order. The match is
    // case-sensitive, the order is unspecified when several such files exist, and the result is
    // empty when there are none.
    for (const auto &entry : std::filesystem::directory_iterator(dir_.Path()))
        if (entry.path().extension() == ".LOG")
            return ReadFile(entry.path().string());
    return "";
}

std::string TInstalledProgram::StdErr() const
{
    return ReadFile(dir_.File("stderr.txt"));
}

std::string TInstalledProgram::Client(int port, const std::string &command) const
{
    // Builds a shell command line. The command text is appended as it is, so any quoting is up to
    // the caller.
    return client_ + " --host 127.0.0.1 --port " + std::to_string(port) + " " + command;
}

} // namespace testing_support
