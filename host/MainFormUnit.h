#pragma once
#include "host/Globals.h"
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

class QCloseEvent;
class QSessionManager;

namespace Ui {
class TMainForm;
}

namespace platform {
class TListener;
class TServerConnection;
} // namespace platform

namespace host {

// The title of an interface kind, on the main window and the application; empty for another kind.
std::string KindTitle(std::int32_t kind);

// The one window of the process: the kind's title, the status memo, the menu and toolbar, and the
// TCP listener TCPServer, switched on when the window is created and off when it is released.
// Thread rule: main thread only; TCPServerExecute runs on the connection threads and hands
// InfoMemo on without touching the window.
class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    // Runs FormCreate: a listener that cannot be switched on is reported in an error box and in
    // the log, and the window is created all the same.
    explicit TMainForm(QWidget *parent = nullptr);
    // Runs FormDestroy: stops the listener.
    ~TMainForm() override;

    void StartListener();
    void StopListener();

    // The actions' icons: 0 Option, 1 Change password, 2 About, 3 Exit.
    QList<QIcon> ImageList;
    std::unique_ptr<platform::TListener> TCPServer;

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
    void TCPServerExecute(platform::TServerConnection &AThread);
    void SessionCommitDataRequest(QSessionManager &manager);

    void SetUpImages();
    void SetUpToolBar();

    std::unique_ptr<Ui::TMainForm> ui;

    // The operator gave the password when the session manager asked before a log-off.
    bool sessionEndAllowed_ = false;
};

} // namespace host
