#pragma once
// The table of the interface kinds: what differs between them, described once. Adding a kind is
// adding one row to it.

#include "common/DeviceMonitor.h"
#include "common/InterfaceKind.h"

#include <cstdint>

namespace host {
class TLogFile;
class TSysOption;
} // namespace host
namespace member {
class TBaseMember;
}
namespace doorlock {
class TBaseDoorlock;
class TDoorlockRecordManager;
} // namespace doorlock
namespace police {
class TBasePolice;
}

namespace kinds {

// What the program made that the kinds' entries bind; each must outlive every entry made from it.
struct TKindObjects {
    host::TLogFile &Log;
    const host::TSysOption &Settings;
    doorlock::TDoorlockRecordManager *Store; // none when its creation failed
    host::TDeviceMonitor<doorlock::TBaseDoorlock> &Doorlock;
    host::TDeviceMonitor<police::TBasePolice> &Police;
    host::TDeviceMonitor<member::TBaseMember> &Member;
};

// The entry of ikDoorlock, ikPolice or ikMember, bound to the objects. Its Option and Test
// actions do nothing when the kind's device slot is empty. Throws std::out_of_range for any other
// kind.
host::TInterfaceKind KindEntry(std::int32_t kind, const TKindObjects &objects);

} // namespace kinds
