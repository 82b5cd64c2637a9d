#pragma once

class QApplication;

namespace member { class TBaseMember; }

namespace host {

// Sets the interface kind to the member-card kind, stores the device (when given), creates the
// main window, shows it until the operator has closed it and releases it.
void RunInterfaceHost(QApplication &application, member::TBaseMember *device);

} // namespace host
