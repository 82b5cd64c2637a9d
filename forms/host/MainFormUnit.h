#pragma once
#include "forms/Globals.h"
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <memory>

class QCloseEvent;
class QSessionManager;

namespace Ui {
class TMainForm;
}

namespace host {

struct TInterfaceKind;
class TInterfaceServer;

// The one window of the process: the kind's title, the status memo, the menu and toolbar. It
// switches the kind's server on when it is created and off when it is released, and its actions
// run the kind's settings dialog and hand test.
// Thread rule: main thread only.
class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    // Runs FormCreate: a listener that cannot be switched on is reported in an error box and in
    // the log, and the window is created all the same. The entry and the server must outlive it.
    TMainForm(const TInterfaceKind &kind, TInterfaceServer &server, QWidget *parent = nullptr);
    // Runs FormDestroy: stops the listener. A connection still served after the stop limit is
    // reported in an error box and in the log.
    ~TMainForm() override;

    void StartListener();
    void StopListener();

    // The actions' icons: 0 Option, 1 Change password, 2 About, 3 Exit.
    QList<QIcon> ImageList;

  signals:
    // The window has been closed with the administrator password: its modal showing ends.
    void Closed();

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void FormCreate();
    void FormDestroy();
    bool FormCloseQuery();
    void ExitActionExecute();
    void OptionActionExecute();
    void ChangePasswordActionExecute();
    void AboutActionExecute();
    void TestActionExecute();
    void SessionCommitDataRequest(QSessionManager &manager);

    void SetUpImages();
    void SetUpToolBar();

    const TInterfaceKind &kind_;
    TInterfaceServer &server_;
    std::unique_ptr<Ui::TMainForm> ui;

    // The operator gave the password when the session manager asked before a log-off.
    bool sessionEndAllowed_ = false;
};

} // namespace host
