#pragma once
// The test reader library's record and script, shared by the library (built as librfl32.so beside
// the test programs) and the tests, which reach it through the export FakeRfl32State.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fake_rfl32 {

enum class TCallKind { OpenPort, ClosePort, MwReadcard };

struct TCall {
    TCallKind kind;
    std::int32_t port = 0;   // OpenPort
    std::int32_t handle = 0; // ClosePort, MwReadcard
    std::array<std::uint8_t, 16> data{};
    std::array<std::uint8_t, 6> key{};
    bool replyWasClear = false; // all 56 reply bytes were zero on entry
    unsigned sector = 0, block = 0, mode = 0;
};

// Thread rule: lock mutex before touching any field while calls may run.
struct TState {
    std::mutex mutex;
    std::vector<TCall> calls;
    std::int32_t openResult = 2;
    std::int32_t readcardResult = 1;
    std::string replyText = "5519010012345678"; // copied into the reply buffer, at most 56 bytes
    int callMicroseconds = 0;                   // how long each call takes
    int active = 0;                             // calls in progress
    int overlaps = 0;                           // calls that began while another was in progress

    void Reset()
    {
        std::lock_guard lock(mutex);
        calls.clear();
        openResult = 2;
        readcardResult = 1;
        replyText = "5519010012345678";
        callMicroseconds = 0;
        active = 0;
        overlaps = 0;
    }
};

using TStateFunction = TState *(*)();

} // namespace fake_rfl32
