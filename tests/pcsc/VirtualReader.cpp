/*
 * Runs a pcscd of the test's own that loads the vpcd driver and offers its two virtual readers on
 * a pair of free TCP ports, then lets tests wait for cards and read the daemon's log. Start checks
 * that both programs exist, picks the ports, writes a reader config into the object's temporary
 * directory, and forks a child. The child enters a mount namespace of its own, adding a user
 * namespace when it lacks the right. It then bind-mounts the shared socket directory over
 * /run/pcscd and execs pcscd. A close-on-exec pipe tells the parent whether the exec succeeded,
 * after which the parent polls the PC/SC library until both readers appear. Stop, also run by the
 * destructor, sends SIGTERM and falls back to SIGKILL after ten seconds.
 */
#include "tests/pcsc/VirtualReader.h"

#include <winscard.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

const char *const kPcscd = "/usr/sbin/pcscd";
const char *const kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
// Start reports Started only once ReaderNames lists exactly this many readers.
constexpr int kReaders = 2; // vpcd serves two readers, on its port and the next

// The PC/SC library reads PCSCLITE_CSOCK_NAME once per process, so every virtual reader of a
// process puts its socket into the same directory (one after the other).
const std::string &SocketDirectory()
{
    // Function-local statics: one directory and one setenv call serve every virtual reader of the
    // process, and the directory lives until the process ends.
    static TTempDir directory;
    // The lambda runs once, on the first call; setenv's last argument 1 overwrites any value
    // already in the environment.
    static const bool named = [] {
        return ::setenv("PCSCLITE_CSOCK_NAME", (directory.Path() + "pcscd.comm").c_str(), 1) == 0;
    }();
    (void)named;
    return directory.Path();
}

// Binds a fresh TCP socket on all addresses and closes it at once, so true only means the port was
// free at that moment.
bool Bindable(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return free;
}

// A port the system hands out that is free together with the next one.
int FreePortPair()
{
    // Binding to port 0 lets the kernel choose a port, which getsockname then reads back; each
    // attempt checks the port and the one after it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        ::close(fd);
        const int port = ntohs(address.sin_port);
        // The bound below 65535 keeps port + 1 valid; for example, a chosen 40000 is taken only if
        // both 40000 and 40001 bind.
        if (port < 65535 && Bindable(port) && Bindable(port + 1))
            return port;
    }
    // Zero means no pair was found in 50 attempts, and Start turns it into Failed.
    return 0;
}

// Opens and releases a context of its own on every call, so it can be polled before pcscd is up;
// an empty list means no context, no readers, or a failed listing.
std::vector<std::string> ReaderNames()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return {};
    std::vector<std::string> readers;
    char names[1024];
    DWORD length = sizeof(names);
    // The names come back as strings that are each ended by a zero byte, with an empty name after
    // the last; the loop also stops at the returned length.
    if (SCardListReaders(context, nullptr, names, &length) == SCARD_S_SUCCESS)
        for (const char *name = names; name < names + length && *name; name += std::strlen(name) + 1)
            readers.emplace_back(name);
    SCardReleaseContext(context);
    return readers;
}

// What the child reports through the pipe when it cannot become pcscd.
struct TChildFailure {
    // Index into kSteps, as passed to ChildFails.
    int step;
    int error;
};
// The order matches the step numbers the child passes to ChildFails, so the user namespace
// mapping, although tried second, is entry 5.
const char *const kSteps[] = {"unshare(CLONE_NEWNS)", "making / private",
                              "mkdir /run/pcscd",     "bind-mounting the socket directory on /run/pcscd",
                              "exec pcscd",           "mapping the user into a user namespace"};

// Opens an existing file without creating it, and reports success only when one write takes the
// whole text.
bool WriteText(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY);
    const bool written = fd >= 0 && ::write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Records errno before anything else can change it; _exit ends the forked copy without running the
// parent's exit handlers or static destructors.
[[noreturn]] void ChildFails(int pipe, int step)
{
    const TChildFailure failure{step, errno};
    [[maybe_unused]] const ssize_t n = ::write(pipe, &failure, sizeof(failure));
    ::_exit(127);
}

} // namespace

TVirtualReader::~TVirtualReader()
{
    // Does nothing when no pcscd is running.
    Stop();
}

TVirtualReader::TStart TVirtualReader::Start(std::string &reason)
{
    // Missing programs give Unavailable rather than Failed, so a test can be skipped instead of
    // failing.
    if (::access(kPcscd, X_OK) != 0) {
        reason = std::string(kPcscd) + " is missing: install the Debian package pcscd";
        return TStart::Unavailable;
    }
    if (::access(kVpcdDriver, R_OK) != 0) {
        reason = std::string(kVpcdDriver) + " is missing: install the Debian package vsmartcard-vpcd";
        return TStart::Unavailable;
    }
    port_ = FreePortPair();
    if (port_ == 0) {
        reason = "no two free TCP ports for the virtual readers";
        return TStart::Failed;
    }
    // Called in the parent before the fork, so PCSCLITE_CSOCK_NAME is already set for this
    // process, for pcscd, and for every program started later.
    const std::string socketDirectory = SocketDirectory();
    const std::string configDirectory = dir_.File("reader.conf.d");
    ::mkdir(configDirectory.c_str(), 0755);
    char config[512];
    // The port goes into the config in hex; for example, 35000 becomes 0x88B8.
    std::snprintf(config, sizeof(config),
                  "FRIENDLYNAME \"Virtual PCD\"\nDEVICENAME   /dev/null:0x%X\nLIBPATH      %s\nCHANNELID    0x%X\n",
                  port_, kVpcdDriver, port_);
    WriteFile(configDirectory + "/vpcd", config);
    const std::string logPath = dir_.File("pcscd.log");

    // Without root the mount namespace comes with a user namespace in which the user is root.
    char uidMap[32], gidMap[32];
    // Maps root inside the new namespace to the caller's real id, a range one id wide; for
    // example, uid 1000 gives "0 1000 1".
    std::snprintf(uidMap, sizeof(uidMap), "0 %u 1", static_cast<unsigned>(::getuid()));
    std::snprintf(gidMap, sizeof(gidMap), "0 %u 1", static_cast<unsigned>(::getgid()));

    // With O_CLOEXEC a successful exec closes the child's write end, so the parent reads end of
    // file; a failure writes a TChildFailure instead.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        reason = std::string("pipe: ") + std::strerror(errno);
        return TStart::Failed;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only system calls from here: this is a copy of a process that may have other threads.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        // A plain mount namespace works as root; only on EPERM is the user namespace tried, and
        // any other error fails at step 0.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (errno != EPERM || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ChildFails(report[1], 0);
            // Linux requires setgroups to be denied before an unprivileged process may write its
            // gid_map.
            if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", uidMap) ||
                !WriteText("/proc/self/gid_map", gidMap))
                ChildFails(report[1], 5);
        }
        // Making every mount recursively private keeps the bind mount below from reaching the
        // system's mount namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ChildFails(report[1], 1);
        if (::mkdir("/run/pcscd", 0755) != 0 && errno != EEXIST)
            ChildFails(report[1], 2);
        // pcscd makes its socket in /run/pcscd by default, so the socket lands in the directory
        // that PCSCLITE_CSOCK_NAME names.
        if (::mount(socketDirectory.c_str(), "/run/pcscd", nullptr, MS_BIND, nullptr) != 0)
            ChildFails(report[1], 3);
        ::execl(kPcscd, kPcscd, "--foreground", "--debug", "--apdu", "--config", configDirectory.c_str(),
                static_cast<char *>(nullptr));
        // Reached only when execl returned.
        ChildFails(report[1], 4);
    }
    ::close(report[1]);
    // The write end is already closed on both paths, so the read below cannot wait on the parent's
    // own copy.
    if (pid_ < 0) {
        ::close(report[0]);
        reason = std::string("fork: ") + std::strerror(errno);
        return TStart::Failed;
    }
    TChildFailure failure{};
    // Blocks until the child either execs or reports a failure.
    const ssize_t n = ::read(report[0], &failure, sizeof(failure)); // 0: the exec succeeded
    ::close(report[0]);
    // The child has already called _exit, so this waitpid returns at once; pid_ is then cleared so
    // that Stop sends no signal.
    if (n == sizeof(failure)) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        reason = std::string("cannot start a pcscd of the test's own: ") + kSteps[failure.step] + ": " +
                 std::strerror(failure.error) +
                 (::geteuid() != 0 ? " (it needs root, or user namespaces for everyone)" : "");
        return TStart::Unavailable;
    }

    // 150 rounds of 100 ms; a listing that fails simply counts as not yet ready.
    for (int i = 0; i < 150; ++i) { // up to 15 s until both readers are offered
        if (ReaderNames().size() == kReaders)
            return TStart::Started;
        int status = 0;
        // With WNOHANG, waitpid returns the pid only when pcscd has ended; it is reaped here, so
        // pid_ is cleared.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            reason = "pcscd ended during start-up:\n" + Log();
            return TStart::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reason = "pcscd does not offer the two virtual readers:\n" + Log();
    return TStart::Failed;
}

// Each round lists the readers afresh and picks one by its position in that list; with a timeout
// of 0 and SCARD_STATE_UNAWARE, SCardGetStatusChange reports the current state at once.
bool TVirtualReader::WaitForCard(int reader, bool present) const
{
    for (int i = 0; i < 150; ++i) {
        const std::vector<std::string> readers = ReaderNames();
        // A reader that is not listed yet just costs another round.
        if (static_cast<int>(readers.size()) > reader) {
            SCARDCONTEXT context = 0;
            if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
                SCARD_READERSTATE state{};
                state.szReader = readers[reader].c_str();
                state.dwCurrentState = SCARD_STATE_UNAWARE;
                const bool answered = SCardGetStatusChange(context, 0, &state, 1) == SCARD_S_SUCCESS;
                SCardReleaseContext(context);
                // Succeeds when the present flag agrees with what is wanted, whether that is a
                // card or none.
                if (answered && ((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present)
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string TVirtualReader::Log() const
{
    return ReadFile(dir_.File("pcscd.log"));
}

void TVirtualReader::Stop()
{
    // pid_ is -1 before Start, after a reap, and after a failed fork.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // 100 rounds of 100 ms, after which SIGKILL and a blocking wait follow.
    for (int i = 0; i < 100; ++i) { // up to 10 s for its orderly end
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace testing_support
