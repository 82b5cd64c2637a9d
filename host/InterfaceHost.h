#pragma once

class QApplication;

namespace member {
class TBaseMember;
}

namespace host {

// Sets the interface kind to the member-card kind, stores the device (when given), creates the
// main window, shows it until the operator has closed it and releases it. Ctrl+C or SIGTERM end
// the showing without asking for the password: the system is ending the process, and the
// window is released as after a close.
void RunInterfaceHost(QApplication &application, member::TBaseMember *device);

} // namespace host
