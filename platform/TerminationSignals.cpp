/*
 * Installs handlers for SIGINT and SIGTERM that write the signal number as one byte to a
 * non-blocking, close-on-exec pipe, so an event loop can watch the read end and drain it with
 * Take. The handler finds the write end through a file-scope variable, which is set before the
 * handlers go in and cleared before they come out. The handlers that were there before are kept in
 * a file-scope array and put back on a failed setup or on destruction. On other systems the
 * constructor does nothing and Take always answers 0.
 */
#include "platform/TerminationSignals.h"

#if defined(__unix__) || defined(__APPLE__)

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

const int kSignals[] = {SIGINT, SIGTERM};

// Holds -1 while no instance exists; volatile sig_atomic_t so the handler always reads a whole
// value.
volatile sig_atomic_t noteFd = -1;
struct sigaction previous[2];

// Runs in signal context: one write to a non-blocking pipe is all it may do. A full pipe
// already holds a note, so a lost byte changes nothing.
extern "C" void NoteSignal(int signalNumber)
{
    // Saved and restored because write may change errno in the middle of the code the signal
    // interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(noteFd, &byte, 1);
    errno = savedErrno;
}

[[noreturn]] void ThrowLastError(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

bool MakePipe(int fds[2])
{
#if defined(__linux__)
    return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
#else
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
#endif
}

} // namespace

TTerminationSignals::TTerminationSignals()
{
    int fds[2];
    if (!MakePipe(fds))
        ThrowLastError("Cannot create the signal pipe");
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Set before any handler is installed, so a signal that arrives at once already finds the
    // pipe.
    noteFd = writeFd_;

    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // other threads' blocking calls go on undisturbed
    for (int i = 0; i < 2; ++i) {
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) {
            // Kept before the cleanup calls below can overwrite errno.
            const int error = errno;
            for (int j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &previous[j], nullptr);
            ::close(readFd_);
            ::close(writeFd_);
            noteFd = -1;
            throw std::system_error(error, std::generic_category(), "Cannot catch the termination signals");
        }
    }
}

TTerminationSignals::~TTerminationSignals()
{
    // Cleared first, so a signal that arrives before the old handlers are back writes to no
    // descriptor rather than to a pipe about to close.
    noteFd = -1;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    ::close(readFd_);
    ::close(writeFd_);
}

int TTerminationSignals::Take()
{
    int signalNumber = 0;
    unsigned char byte;
    // Reads until the non-blocking pipe is empty and keeps only the last byte, so several signals
    // give one answer: bytes 2 then 15 give 15.
    while (::read(readFd_, &byte, 1) == 1)
        signalNumber = byte;
    return signalNumber;
}

} // namespace platform

#else

namespace platform {

TTerminationSignals::TTerminationSignals() = default;
TTerminationSignals::~TTerminationSignals() = default;
int TTerminationSignals::Take()
{
    return 0;
}

} // namespace platform

#endif
