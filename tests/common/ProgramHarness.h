#pragma once
// The built program run as an installed copy, for the end-to-end tests: the program, its
// installation settings and a reader library are copied into a temporary directory, where the
// program also keeps its settings, its log and whatever the reader library stores.

#include "tests/common/TempDir.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// True when something accepts a connection on 127.0.0.1 at the port.
bool Accepts(int port);

// Runs a shell command; its standard output and exit status (-1 when it did not exit normally).
std::pair<std::string, int> RunCommand(const std::string &command);

// The log's entries from the first received request on, their "yyyy-mm-dd hh:nn:ss " time stamps
// taken off.
std::vector<std::string> RequestEntries(const std::string &log);

// A file to copy beside the program: its path and its name there.
struct TInstalledFile {
    std::string source;
    std::string name;
};

// The file under that name, or nothing for an empty path.
std::vector<TInstalledFile> Beside(const std::string &source, const std::string &name);

// One installed copy of the program and the process running it. Calls come from the test's thread.
class TInstalledProgram {
  public:
    // Copies the program, the installation settings and the reader library (as librfl32.so).
    TInstalledProgram(const std::string &program, const std::string &installIni, const std::string &readerLibrary,
                      const std::string &client);
    // Copies the program, the installation settings and the files (device libraries, say).
    TInstalledProgram(const std::string &program, const std::string &installIni,
                      const std::vector<TInstalledFile> &files, const std::string &client);
    // Kills a program still running, so that no test leaves one behind.
    ~TInstalledProgram();
    TInstalledProgram(const TInstalledProgram &) = delete;
    TInstalledProgram &operator=(const TInstalledProgram &) = delete;

    const TTempDir &Dir() const { return dir_; }

    // Runs the program without a display, started from another directory so that everything it
    // keeps must land beside it; its standard error goes to a file (StdErr()).
    void Start();
    // Waits up to 30 s for the program to accept connections on the port; fails the test when it
    // ends first or does not.
    void WaitUntilListening(int port);
    // Waits up to 30 s for the program to end by itself; its exit status, or -1 when it was
    // killed by a signal or had to be killed.
    int WaitForEnd();
    // Ends a program still running with SIGTERM and expects the orderly end, exit status 0 (a
    // sanitizer that finds a fault at the end, a leak say, reports it in the status).
    void EndInOrder();
    // Sends the signal to the running program; false when there is none or it cannot be sent.
    bool Signal(int signal);
    // The wait status once the program has ended; nothing while it runs.
    std::optional<int> Ended();
    bool Running() const { return pid_ > 0; }

    std::string LogText() const;
    std::string StdErr() const;
    // The command line of the client sending to the port.
    std::string Client(int port, const std::string &command) const;

  private:
    TTempDir dir_;
    std::string programName_;
    std::string client_;
    pid_t pid_ = -1;
};

} // namespace testing_support
