#pragma once
// The start-up and shut-down shared by the programs: each program's entry names its interface
// kind and makes that kind's device; everything else (settings, log, record store, the window and
// its listener) is set up and torn down here in one fixed order.

#include "common/DeviceMonitor.h"
#include "common/InterfaceKind.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {
class TLogFile;
}
namespace member {
class TBaseMember;
class TOption;
} // namespace member
namespace doorlock {
class TBaseDoorlock;
}
namespace police {
class TBasePolice;
}

namespace app {

// What the start-up has made by the time the kind's device is made, and the device slots the
// program's entry fills: the kind's own, the others stay empty.
struct TStartup {
    std::string Directory; // the executable's directory, with its separator
    host::TLogFile &Log;
    member::TOption &Option;
    std::unique_ptr<member::TBaseMember> Member;
    std::unique_ptr<doorlock::TBaseDoorlock> Doorlock;
    std::unique_ptr<police::TBasePolice> Police;
    // The member device's monitor once it exists: the reader settings dialog changes what card
    // operations read through it.
    host::TDeviceMonitor<member::TBaseMember> *MemberMonitor = nullptr;
};

// Makes the kind's device into its slot, once the window framework is up.
using TMakeDevice = void (*)(TStartup &startup);

// Runs the program for the kind until the operator closes its window or a termination signal
// ends it; answers the process's exit status.
int RunInterfaceProgram(int argc, char *argv[], std::int32_t kind, TMakeDevice makeDevice);

} // namespace app
