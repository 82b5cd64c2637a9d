// pcsc-lite's virtual readers for the tests: a pcscd of the test's own that serves the two
// readers of vsmartcard-vpcd ("Virtual PCD 00 00" and "Virtual PCD 00 01") on two free TCP
// ports of this machine. It runs in a mount namespace of its own (inside a user namespace when
// the test is not root) in which the test's socket directory stands in for /run/pcscd, so it
// never meets the system's pcscd; PCSCLITE_CSOCK_NAME points the PC/SC library of this process,
// and of every program the test starts, at it.
//
// Thread rule: one thread starts and stops it; WaitForCard may be called from any thread.

#include "tests/common/TempDir.h"

#include <string>
#include <sys/types.h>

namespace testing_support {

class TVirtualReader {
  public:
    enum class TStart {
        Started,
        Unavailable, // not installed, or no right to start it here: the reason says which
        Failed,      // pcscd started but did not offer its readers: the reason holds its log
    };

    TVirtualReader() = default;
    // Stops pcscd.
    ~TVirtualReader();
    TVirtualReader(const TVirtualReader &) = delete;
    TVirtualReader &operator=(const TVirtualReader &) = delete;

    TStart Start(std::string &reason);
    // The TCP port a card connects to for reader 0 or 1.
    int CardPort(int reader) const { return port_ + reader; }
    // Waits (up to 15 s) until pcscd sees a card in reader 0 or 1, or sees none.
    bool WaitForCard(int reader, bool present) const;
    // What pcscd wrote.
    std::string Log() const;

  private:
    void Stop();

    TTempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testing_support
