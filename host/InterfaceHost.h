#pragma once

class QApplication;

namespace member {
class TBaseMember;
}

namespace platform {
class TTerminationSignals;
}

namespace host {

// Sets the interface kind to the member-card kind, stores the device (when given), creates the
// main window, shows it until the operator has closed it and releases it. Ctrl+C or SIGTERM,
// noted by the given termination signals since the program's start, end the showing without
// asking for the password: the system is ending the process, and the window is released as
// after a close; one noted before the window exists ends it before the window is created.
// Answers the exit status: 1 when the listener could not start and nobody is there to see the
// window (no display), so that a service manager sees the failure; 0 otherwise.
int RunInterfaceHost(QApplication &application, member::TBaseMember *device,
                     platform::TTerminationSignals &termination);

} // namespace host
