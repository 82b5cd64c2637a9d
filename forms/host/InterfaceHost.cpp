#include "forms/host/InterfaceHost.h"

#include "common/InterfaceKind.h"
#include "common/NetworkOptionUnit.h"
#include "forms/Globals.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "forms/host/QtTranslation.h"
#include "host/InterfaceServer.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <memory>

namespace host {

namespace {

// Releases the main window however the showing ends. When the system is ending the process,
// nobody answers a box any more: what the release reports goes to standard error and the log.
class TMainFormRelease {
  public:
    TMainFormRelease(std::unique_ptr<TMainForm> &form, const bool &ending) : form_(form), ending_(ending) {}
    ~TMainFormRelease()
    {
        if (ending_)
            SetAttendance(TAttendance::Unattended);
        form_.reset();
        MainForm = nullptr;
        SetAttendance(TAttendance::ByDisplay);
    }

  private:
    std::unique_ptr<TMainForm> &form_;
    const bool &ending_;
};

} // namespace

int RunInterfaceHost(QApplication &application, const TInterfaceKind &kind, const TSysOption &settings, TLogFile &log,
                     platform::TTerminationSignals &termination)
{
    // Without it Qt's own texts stay English, which is no reason not to serve.
    InstallQtTranslation(application, {});
    InterfaceKind = kind.Kind;
    // Qt has one application object: the one given is the one in use. The showing ends when the
    // main window closes, not when some last window does.
    application.setQuitOnLastWindowClosed(false);
    application.setWindowIcon(ProgramIcon());

    // A signal that came during the start-up ends the process before anything is served.
    if (termination.Take() != 0)
        return 0;
    bool ending = false;
    std::unique_ptr<QSocketNotifier> notifier;
    if (termination.Fd() >= 0) {
        notifier = std::make_unique<QSocketNotifier>(termination.Fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&termination, &ending] {
            termination.Take();
            ending = true;
            // Ends every event loop running, open dialogs included, and any that would start.
            QCoreApplication::exit(0);
        });
    }

    // Released after the window, whose release stops it.
    TInterfaceServer server(kind, settings, TNetworkOption::Load(settings.FileName, log), log);
    std::unique_ptr<TMainForm> form;
    const TMainFormRelease release(form, ending);
    form = std::make_unique<TMainForm>(kind, server);
    MainForm = form.get();
    // Without a display nobody would see a window that serves nothing.
    if (!server.Active() && Unattended())
        return 1;
    QObject::connect(form.get(), &TMainForm::Closed, [] { QCoreApplication::exit(0); });
    form->show();
    // A signal may have come while the window was being created.
    if (!ending)
        application.exec();
    return 0;
}

} // namespace host
