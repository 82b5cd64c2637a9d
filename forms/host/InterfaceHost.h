#pragma once

class QApplication;

namespace platform {
class TTerminationSignals;
}

namespace host {

struct TInterfaceKind;
class TLogFile;
class TSysOption;

// Puts Qt's own texts (buttons, context menus) into Chinese, sets the interface kind, reads the
// network limits from the settings' file (logging what it ignores), creates the kind's server with
// them and the main window, shows the window until the operator has closed it and releases it
// (which stops the server), then the server. Ctrl+C or SIGTERM, noted by the given termination
// signals since the program's start, end the showing without asking for the password: the system
// is ending the process, and the window is released as after a close; one noted before the window
// exists ends it before the window is created. Answers the exit status: 1 when the listener could
// not start and nobody is there to see the window (no display), so that a service manager sees the
// failure; 0 otherwise. A connection still served after the stop limit is abandoned
// (platform::TListener::AbandonedConnectionCount): the entry and what it binds, and the log, must
// then stay.
int RunInterfaceHost(QApplication &application, const TInterfaceKind &kind, const TSysOption &settings, TLogFile &log,
                     platform::TTerminationSignals &termination);

} // namespace host
