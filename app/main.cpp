// The program entry: sets up the process-wide objects in their fixed order, runs the interface
// host until the operator closes the main window, and tears everything down in reverse.

#include "doorlock/DoorlockRecordManagerUnit.h"
#include "host/Globals.h"
#include "host/InterfaceHost.h"
#include "host/LogFileUnit.h"
#include "host/SysOptionUnit.h"
#include "member/OptionFormUnit.h"
#include "member/OptionUnit.h"
#include "member/VeliskMemberUnit.h"
#include "platform/Com.h"
#include "platform/DateTime.h"
#include "platform/ExeDir.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <cstdio>
#include <exception>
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
        auto *device = new member::TVeliskMember(&member::ShowOptionForm);
        try {
            exitCode = RunInterfaceHost(application, device, *termination);
        } catch (const std::exception &e) {
            LogFile->Write(e.what());
            exitCode = 1;
        }
        delete device;
    }

    delete DoorlockRecordManager;
    DoorlockRecordManager = nullptr;
    platform::ComUninitialize();
    delete LogFile;
    LogFile = nullptr;
    return exitCode;
}
