// An encoder library for tests: records every call with its arguments and answers with the
// scripted result. Built in variants: another interface version (FAKE_ABI_VERSION), without
// doorlock_erase_card (FAKE_WITHOUT_ERASE), with the optional settings dialog (FAKE_WITH_OPTIONS).

#include "tests/doorlock/FakeDoorlockLibrary.h"
#include "sdk/doorlock_device.h"

#ifndef FAKE_ABI_VERSION
// Defaults to the header's own version so that the plain build passes the host's version check.
// The "other version" variant defines it differently.
#define FAKE_ABI_VERSION DOORLOCK_ABI_VERSION
#endif

using fake_doorlock::TState;

namespace {
// One state for the whole loaded library. Every export records into it, and tests read and reset
// it through FakeDoorlockState.
TState state;
}

extern "C" {

// Returns the address, so tests can change the scripted answers and reset the state in place.
DOORLOCK_API TState *FakeDoorlockState()
{
    return &state;
}

DOORLOCK_API int doorlock_abi_version(void)
{
    return FAKE_ABI_VERSION;
}

DOORLOCK_API void doorlock_open(void)
{
    state.calls.push_back("doorlock_open");
}

DOORLOCK_API void doorlock_beep(void)
{
    state.calls.push_back("doorlock_beep");
}

DOORLOCK_API void doorlock_close(void)
{
    state.calls.push_back("doorlock_close");
}

DOORLOCK_API int doorlock_write_card(const char *register_id, const char *building_code, const char *floor_code,
                                     const char *room_no, const char *guest_name, const char *start_time,
                                     const char *start_time2, const char *end_time, const char *end_time2, int is_copy,
                                     long long *card_no)
{
    state.calls.push_back("doorlock_write_card");
    // The nine texts are kept in parameter order, so tests compare them with one vector.
    state.written = {register_id, building_code, floor_code, room_no,  guest_name,
                     start_time,  start_time2,   end_time,   end_time2};
    state.isCopy = is_copy;
    // The incoming *card_no is recorded before it is overwritten, so tests can check what the host
    // passed in.
    state.cardNoOnEntry = *card_no;
    *card_no = state.cardNo;
    return state.result;
}

DOORLOCK_API int doorlock_read_card(long long *card_no)
{
    state.calls.push_back("doorlock_read_card");
    // Like write, read records the incoming number and then answers with the scripted number and
    // result.
    state.cardNoOnEntry = *card_no;
    *card_no = state.cardNo;
    return state.result;
}

#ifndef FAKE_WITHOUT_ERASE
// Left out of the FAKE_WITHOUT_ERASE build so that the host's handling of a missing export can be
// tested.
DOORLOCK_API int doorlock_erase_card(void)
{
    state.calls.push_back("doorlock_erase_card");
    return state.result;
}
#endif

#ifdef FAKE_WITH_OPTIONS
DOORLOCK_API void doorlock_show_options(void)
{
    state.calls.push_back("doorlock_show_options");
}
#endif
}
