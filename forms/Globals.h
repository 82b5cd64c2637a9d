#pragma once
// The process-wide objects. They are written only during start-up and shut-down, on the main
// thread; while the main window is shown they are only read.

#include "common/InterfaceKind.h"

#include <cstdint>

namespace member {
class TBaseMember;
class TOption;
} // namespace member
namespace doorlock {
class TBaseDoorlock;
class TDoorlockRecordManager;
} // namespace doorlock
namespace police {
class TBasePolice;
}

namespace host {

class TLogFile;
class TSysOption;
class TMainForm;

// The kind this instance serves; 0 until RunInterfaceHost sets it.
extern std::int32_t InterfaceKind;

// Device slots: plain references that never own their device.
extern doorlock::TBaseDoorlock *DoorlockDevice;
extern police::TBasePolice *PoliceDevice;
extern member::TBaseMember *MemberDevice;

extern member::TOption *Option;
extern TLogFile *LogFile;
extern doorlock::TDoorlockRecordManager *DoorlockRecordManager; // none when its creation failed
extern TSysOption *SysOption;
extern TMainForm *MainForm;

} // namespace host
