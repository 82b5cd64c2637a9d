#pragma once
// Shared set-up of the member tests: the settings, a log file in a temporary directory, a fixed
// clock, access to the test reader library beside the test program, and a probe of the device
// lock.

#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "member/BaseMemberUnit.h"
#include "member/OptionUnit.h"
#include "platform/DateTime.h"
#include "tests/common/TempDir.h"
#include "tests/member/FakeRfl32.h"

#include <future>
#include <string>
#include <vector>

namespace testing_support {

// The test reader library's state (the same library the binding loads); nullptr when it
// cannot be found beside the test program.
fake_rfl32::TState *FakeReader();

// The calls recorded so far, copied under the library's lock.
std::vector<fake_rfl32::TCall> RecordedCalls();

// The settings (file in a temporary directory, nothing on disk yet) and a log file beside them,
// written with a fixed clock; the clock is restored when it goes.
class TMemberEnvironment {
  public:
    TMemberEnvironment();
    ~TMemberEnvironment();

    // One log entry as it appears in the file.
    static std::string Entry(const std::string &text) { return "2026-12-15 09:05:07 " + text + "\r\n"; }
    std::string LogText() const { return ReadFile(logPath); }

    TTempDir dir;
    std::string logPath = dir.File("20261215.LOG");
    member::TOption option{dir.File("Option.ini")};
    host::TLogFile log{logPath};
};

// Tells whether a device monitor is held: a call through it from another thread has not got in
// after a short wait. Each such call ends once the monitor is free again; the probe waits for
// them when it goes.
class TLockProbe {
  public:
    explicit TLockProbe(host::TDeviceMonitor<member::TBaseMember> &monitor) : monitor_(monitor) {}
    bool Held();

  private:
    host::TDeviceMonitor<member::TBaseMember> &monitor_;
    std::vector<std::future<void>> calls_;
};

} // namespace testing_support
