// A reader library for tests: records every call with its arguments, answers with the scripted
// results and counts calls that overlap.

#include "tests/member/FakeRfl32.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace fake_rfl32;

namespace {

// A single state for the library, handed to tests by FakeRfl32State; each exported call records
// into it under its mutex.
TState state;

// Marks a call in progress for its whole duration, counting an overlap when another runs.
class TActiveCall {
  public:
    // The count and the delay are read under the lock, but the sleep happens outside it. Calls
    // from several threads can therefore be in progress together, and overlaps can be counted.
    TActiveCall()
    {
        int delay;
        {
            std::lock_guard lock(state.mutex);
            if (++state.active > 1)
                ++state.overlaps;
            delay = state.callMicroseconds;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    // Runs when the exported call's scope ends, after its record has been pushed and its result
    // chosen.
    ~TActiveCall()
    {
        std::lock_guard lock(state.mutex);
        --state.active;
    }
};

} // namespace

extern "C" {

TState *FakeRfl32State()
{
    return &state;
}

std::int32_t OpenPort(std::int32_t port)
{
    // Constructed before the lock is taken, so the scripted delay passes before the call is
    // recorded.
    TActiveCall active;
    std::lock_guard lock(state.mutex);
    TCall call{TCallKind::OpenPort};
    call.port = port;
    state.calls.push_back(call);
    return state.openResult;
}

std::int32_t ClosePort(std::int32_t handle)
{
    TActiveCall active;
    std::lock_guard lock(state.mutex);
    TCall call{TCallKind::ClosePort};
    call.handle = handle;
    state.calls.push_back(call);
    return 0;
}

#ifndef FAKE_RFL32_WITHOUT_MWREADCARD
std::int32_t MwReadcard(std::int32_t handle, unsigned char *data, unsigned char *key, char *reply, unsigned char sector,
                        unsigned char block, unsigned char mode)
{
    TActiveCall active;
    std::lock_guard lock(state.mutex);
    TCall call{TCallKind::MwReadcard};
    call.handle = handle;
    // data is read as 16 bytes and key as 6, the sizes of TCall's arrays.
    std::memcpy(call.data.data(), data, call.data.size());
    std::memcpy(call.key.data(), key, call.key.size());
    call.replyWasClear = true;
    for (int i = 0; i < 56; ++i)
        call.replyWasClear = call.replyWasClear && reply[i] == 0;
    call.sector = sector;
    call.block = block;
    call.mode = mode;
    state.calls.push_back(call);
    // Copies at most 56 bytes of the scripted text and adds no terminator. With the default
    // 16-character text, bytes 16 to 55 keep what the caller put there.
    std::memcpy(reply, state.replyText.data(), std::min<std::size_t>(state.replyText.size(), 56));
    return state.readcardResult;
}
#endif

} // extern "C"
