/*
 * Holds the member tests' shared helpers. These reach the fake reader library loaded beside the
 * test program, copy its recorded calls under its lock, fix the clock for a test's lifetime, and
 * test whether a device monitor is held.
 */
#include "tests/member/MemberTestSupport.h"

#include "member/RFL32.h"
#include "platform/ExeDir.h"

#include <dlfcn.h>

namespace testing_support {

fake_rfl32::TState *FakeReader()
{
    // The library is opened and looked up once per process; if it cannot be opened or the symbol
    // is missing, every later call returns nullptr.
    static fake_rfl32::TState *state = []() -> fake_rfl32::TState * {
        const std::string path = platform::ExecutableDirectory() + member::rfl32::LibraryFileName;
        void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); // kept open for the process
        if (!handle)
            return nullptr;
        auto function = reinterpret_cast<fake_rfl32::TStateFunction>(::dlsym(handle, "FakeRfl32State"));
        return function ? function() : nullptr;
    }();
    return state;
}

std::vector<fake_rfl32::TCall> RecordedCalls()
{
    fake_rfl32::TState *state = FakeReader();
    // The copy is taken under the library's mutex, so calls recorded at the same time on other
    // threads cannot tear it.
    std::lock_guard lock(state->mutex);
    return state->calls;
}

TMemberEnvironment::TMemberEnvironment()
{
    // With the clock fixed, every log entry and log file name is predictable.
    platform::SetClock([] { return platform::EncodeDateTime(2026, 12, 15, 9, 5, 7); });
}

TMemberEnvironment::~TMemberEnvironment()
{
    platform::SetClock(nullptr);
}

bool TLockProbe::Held()
{
    // A task on another thread tries to use the monitor. If it has not got in after 20 ms, the
    // monitor is held. The future is kept because a blocked task finishes only once the monitor is
    // free, and the futures' destructors wait for that.
    calls_.push_back(std::async(std::launch::async, [this] { monitor_.Use([](member::TBaseMember *) {}); }));
    return calls_.back().wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
}

} // namespace testing_support
