#include "app/InterfaceProgram.h"

#include "common/LogFileUnit.h"
#include "common/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "forms/Globals.h"
#include "forms/host/InterfaceHost.h"
#include "kinds/KindTable.h"
#include "member/BaseMemberUnit.h"
#include "member/OptionUnit.h"
#include "platform/Com.h"
#include "platform/DateTime.h"
#include "platform/ExeDir.h"
#include "platform/FileSharing.h"
#include "platform/Listener.h"
#include "platform/TerminationSignals.h"
#include "police/BasePoliceUnit.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace app {

int RunInterfaceProgram(int argc, char *argv[], std::int32_t kind, TMakeDevice makeDevice)
{
    using namespace host;
    platform::ShareNewFilesWithGroup();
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
        TStartup startup{directory, *LogFile, *Option, {}, {}, {}, nullptr};
        makeDevice(startup);
        MemberDevice = startup.Member.get();
        DoorlockDevice = startup.Doorlock.get();
        PoliceDevice = startup.Police.get();
        {
            // Each device travels with the lock that serialises its calls; the other slots are empty.
            TDeviceMonitor<member::TBaseMember> memberMonitor(MemberDevice);
            startup.MemberMonitor = &memberMonitor;
            TDeviceMonitor<doorlock::TBaseDoorlock> doorlockMonitor(DoorlockDevice);
            TDeviceMonitor<police::TBasePolice> policeMonitor(PoliceDevice);
            const TInterfaceKind entry = kinds::KindEntry(
                kind, {*LogFile, *SysOption, DoorlockRecordManager, doorlockMonitor, policeMonitor, memberMonitor});
            try {
                exitCode = RunInterfaceHost(application, entry, *SysOption, *LogFile, *termination);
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
        DoorlockDevice = nullptr;
        PoliceDevice = nullptr;
    }

    delete DoorlockRecordManager;
    DoorlockRecordManager = nullptr;
    platform::ComUninitialize();
    delete LogFile;
    LogFile = nullptr;
    return exitCode;
}

} // namespace app
