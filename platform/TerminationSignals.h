#pragma once
// Ctrl+C (SIGINT) and SIGTERM turned into an ordinary event: while a TTerminationSignals exists,
// either signal no longer kills the process but is noted on a pipe whose read end an event loop
// watches, so the program can end in its own order. Only POSIX systems have these signals;
// elsewhere nothing is caught and Fd() is -1.
// Thread rule: one instance at a time, created, read and released on one thread; the signals
// themselves may arrive on any thread.

namespace platform {

class TTerminationSignals {
  public:
    // Throws std::system_error when the pipe or a handler cannot be set up.
    TTerminationSignals();
    // Puts back the handlers that were there before.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // Readable once a signal has arrived.
    int Fd() const { return readFd_; }

    // The signal that arrived (the last one when several did); 0 when none is pending.
    int Take();

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

} // namespace platform
