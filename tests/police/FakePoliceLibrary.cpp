// A guest reader library for tests: answers the scripted guest. Built in variants: another
// interface version (FAKE_ABI_VERSION), without police_scan_guest (FAKE_WITHOUT_SCAN), with the
// optional settings dialog (FAKE_WITH_OPTIONS).

#include "tests/police/FakePoliceLibrary.h"

#ifndef FAKE_ABI_VERSION
#define FAKE_ABI_VERSION POLICE_ABI_VERSION
#endif

using fake_police::TState;

namespace {
TState state;
}

extern "C" {

POLICE_API TState *FakePoliceState()
{
    return &state;
}

POLICE_API int police_abi_version(void)
{
    return FAKE_ABI_VERSION;
}

#ifndef FAKE_WITHOUT_SCAN
POLICE_API const police_guest *police_scan_guest(void)
{
    ++state.scans;
    return state.hasGuest ? &state.guest : nullptr;
}
#endif

#ifdef FAKE_WITH_OPTIONS
POLICE_API void police_show_options(void)
{
    ++state.optionsShown;
}
#endif
}
