// The program entry: sets up the process-wide objects in their fixed order, runs the interface
// host until the operator closes the main window, and tears everything down in reverse.

#include "common/DeviceMonitor.h"
#include "common/LogFileUnit.h"
#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "forms/Globals.h"
#include "forms/host/InterfaceHost.h"
#include "forms/member/OptionFormUnit.h"
#include "kinds/KindTable.h"
#include "member/OptionUnit.h"
#include "member/VeliskMemberUnit.h"
#include "platform/Com.h"
#include "platform/DateTime.h"
#include "platform/ExeDir.h"
#include "platform/Listener.h"
#include "platform/TerminationSignals.h"
#include "police/BasePoliceUnit.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

int main(int argc, char *argv[])
{
    using namespace host;
    // Ctrl+C and SIGTERM are noted from the start, so that one that comes during the slow steps
    // below still ends the process in order; it is acted on once the host runs.
    std::optional<platform::TTerminationSignals> termination;
    try {
        termination.emplace();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const std::string directory = platform::ExecutableDirectory();

    Option = new member::TOption(directory + "Option.ini");
    Option->Load();

    LogFile = new TLogFile(LogFileNameFor(directory, platform::Now()));

    try {
        platform::ComInitialize();
        DoorlockRecordManager = new doorlock::TDoorlockRecordManager(*LogFile);
        DoorlockRecordManager->DatabaseFileName = directory + "Client.mdb";
        DoorlockRecordManager->Open();
    } catch (const std::exception &e) {
        LogFile->Write(e.what());
    }

    SysOption = new TSysOption(directory + "Option.ini");
    SysOption->Load();

    int exitCode = 0;
    {
        QApplication application(argc, argv);
        // The reader's settings dialog changes the settings through the device's monitor, which
        // exists only once the device does.
        TDeviceMonitor<member::TBaseMember> *memberAccess = nullptr;
        const auto device = std::make_unique<member::TVeliskMember>(
            *Option, *LogFile, [&memberAccess] { member::ShowOptionForm(*Option, *memberAccess); });
        MemberDevice = device.get();
        {
            // Each device travels with the lock that serialises its calls; the other slots are empty.
            TDeviceMonitor<member::TBaseMember> memberMonitor(MemberDevice);
            memberAccess = &memberMonitor;
            TDeviceMonitor<doorlock::TBaseDoorlock> doorlockMonitor(DoorlockDevice);
            TDeviceMonitor<police::TBasePolice> policeMonitor(PoliceDevice);
            const TInterfaceKind kind = kinds::KindEntry(
                ikMember, {*LogFile, *SysOption, DoorlockRecordManager, doorlockMonitor, policeMonitor, memberMonitor});
            try {
                exitCode = RunInterfaceHost(application, kind, *SysOption, *LogFile, *termination);
            } catch (const std::exception &e) {
                LogFile->Write(e.what());
                exitCode = 1;
            }
            // A connection still served after the stop limit (a device call that hangs; the log
            // has the failure) still uses the device, its monitor, the store and the log: none of
            // them is released under it, the process ends here.
            if (platform::TListener::AbandonedConnectionCount() != 0)
                std::_Exit(exitCode);
        }
        MemberDevice = nullptr;
    }

    delete DoorlockRecordManager;
    DoorlockRecordManager = nullptr;
    platform::ComUninitialize();
    delete LogFile;
    LogFile = nullptr;
    return exitCode;
}
