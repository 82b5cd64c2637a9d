#pragma once
// The process-wide objects. They are written only during start-up and shut-down, on the main
// thread; while the main window is shown they are only read.

#include <cstdint>
#include <mutex>

class QPlainTextEdit;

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
template <class TDevice> class TDeviceMonitor;

// The memo argument the request handlers still take; they are given none.
using TInfoMemo = QPlainTextEdit;

enum : std::int32_t { ikDoorlock = 1, ikPolice = 2, ikMember = 3 };

// The kind this instance serves; 0 until RunInterfaceHost sets it.
extern std::int32_t InterfaceKind;

// Device slots: plain references that never own their device.
extern doorlock::TBaseDoorlock *DoorlockDevice;
extern police::TBasePolice *PoliceDevice;
extern member::TBaseMember *MemberDevice;
// The member device slot with the lock that serialises its calls, for the connections and the
// member test dialog; the program entry fills it.
extern TDeviceMonitor<member::TBaseMember> *MemberMonitor;

extern member::TOption *Option;
extern TLogFile *LogFile;
extern doorlock::TDoorlockRecordManager *DoorlockRecordManager; // none when its creation failed
extern TSysOption *SysOption;
extern TMainForm *MainForm;

// One door-lock operation's device and record-store calls never interleave with another's:
// request handlers and the door-lock test dialog hold this lock around them.
extern std::mutex DoorlockLock;

} // namespace host
