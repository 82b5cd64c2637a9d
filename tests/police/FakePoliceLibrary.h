#pragma once
// The state of the test guest reader library (FakePoliceLibrary.cpp). Tests reach it through the
// library's FakePoliceState export.

#include "sdk/police_device.h"

namespace fake_police {

struct TState {
    police_guest guest{}; // answered while hasGuest
    bool hasGuest = false;
    int scans = 0;
    int optionsShown = 0;
};

using TStateExport = TState *(*)();

} // namespace fake_police
