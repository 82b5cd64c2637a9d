/*
 * Defines the process-wide slots, each starting at zero or null until start-up fills it.
 */
#include "forms/Globals.h"

namespace host {

std::int32_t InterfaceKind = 0;
doorlock::TBaseDoorlock *DoorlockDevice = nullptr;
police::TBasePolice *PoliceDevice = nullptr;
member::TBaseMember *MemberDevice = nullptr;
member::TOption *Option = nullptr;
TLogFile *LogFile = nullptr;
doorlock::TDoorlockRecordManager *DoorlockRecordManager = nullptr;
TSysOption *SysOption = nullptr;
TMainForm *MainForm = nullptr;

} // namespace host
