#pragma once
// The process-wide objects. They are written only during start-up and shut-down, on the main
// thread; while the main window is shown they are only read.

#include <cstdint>
#include <mutex>

class QPlainTextEdit;

namespace member { class TBaseMember; class TOption; }
namespace doorlock { class TBaseDoorlock; class TDoorlockRecordManager; }
namespace police { class TBasePolice; }

namespace host {

class TLogFile;
class TSysOption;
class TMainForm;

// The main window's status memo, handed to every request handler (which never writes to it).
using TInfoMemo = QPlainTextEdit;

enum : std::int32_t { ikDoorlock = 1, ikPolice = 2, ikMember = 3 };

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

// At most one call into the member device, and so into the card-reader library, runs at a time:
// every caller (request handlers, test dialog, settings dialog) holds this lock around the call.
extern std::mutex MemberDeviceLock;

} // namespace host
