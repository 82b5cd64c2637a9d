#include "forms/host/MainFormUnit.h"

#include "common/InterfaceKind.h"
#include "forms/host/AboutFormUnit.h"
#include "forms/host/ChangePasswordFormUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MessageBoxes.h"
#include "host/InterfaceServer.h"
#include "platform/DateTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QToolButton>
#include <exception>

#include "ui_MainFormUnit.h"

namespace host {

TMainForm::TMainForm(const TInterfaceKind &kind, TInterfaceServer &server, QWidget *parent)
    : QMainWindow(parent), kind_(kind), server_(server), ui(std::make_unique<Ui::TMainForm>())
{
    LoadFormAssets();
    ui->setupUi(this);
    setWindowIcon(ProgramIcon());
    SetUpImages();
    SetUpToolBar();

    // On Windows the menu bar lies outside the 857 by 461 client area; here it is part of the window.
    resize(857, ui->MainMenu->sizeHint().height() + 461);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ui->ClientArea->installEventFilter(this);
    qApp->installEventFilter(this);

    const auto guarded = [this](void (TMainForm::*handler)()) {
        return [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->ExitAction, &QAction::triggered, this, guarded(&TMainForm::ExitActionExecute));
    connect(ui->OptionAction, &QAction::triggered, this, guarded(&TMainForm::OptionActionExecute));
    connect(ui->ChangePasswordAction, &QAction::triggered, this, guarded(&TMainForm::ChangePasswordActionExecute));
    connect(ui->AboutAction, &QAction::triggered, this, guarded(&TMainForm::AboutActionExecute));
    connect(ui->TestAction, &QAction::triggered, this, guarded(&TMainForm::TestActionExecute));
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::SessionCommitDataRequest);
#endif

    // A failure here (the port is taken) is the framework's to report; the window opens anyway.
    // The log keeps it as well, for whoever looks after the service later.
    try {
        FormCreate();
    } catch (const std::exception &e) {
        ShowLoggedErrorBox(nullptr, e.what());
    }
}

TMainForm::~TMainForm()
{
    // A connection still served after the stop limit (a device call that hangs) is left to end
    // on its own; the log keeps the failure.
    try {
        FormDestroy();
    } catch (const std::exception &e) {
        ShowLoggedErrorBox(nullptr, e.what());
    }
}

void TMainForm::SetUpImages()
{
    ImageList = {
        ThemeIcon(QStringLiteral("preferences-system"), QStringLiteral("option")),
        ThemeIcon(QStringLiteral("dialog-password"), QStringLiteral("password")),
        ThemeIcon(QStringLiteral("help-about"), QStringLiteral("about")),
        ThemeIcon(QStringLiteral("application-exit"), QStringLiteral("exit")),
    };
    ui->OptionAction->setIcon(ImageList[0]);
    ui->ChangePasswordAction->setIcon(ImageList[1]);
    ui->AboutAction->setIcon(ImageList[2]);
    ui->ExitAction->setIcon(ImageList[3]);
}

void TMainForm::SetUpToolBar()
{
    ui->ToolBar->widgetForAction(ui->OptionAction)->setObjectName(QStringLiteral("OptionButton"));
    ui->ToolBar->widgetForAction(ui->ChangePasswordAction)->setObjectName(QStringLiteral("ChangePasswordButton"));
    ui->ToolBar->widgetForAction(ui->AboutAction)->setObjectName(QStringLiteral("HelpButton"));
    ui->ToolBar->widgetForAction(ui->ExitAction)->setObjectName(QStringLiteral("ExitButton"));
    ui->ToolBar->widgetForAction(ui->ToolButton1)->setFixedWidth(8);
    ui->ToolBar->widgetForAction(ui->ToolButton2)->setFixedWidth(8);
}

void TMainForm::FormCreate()
{
    platform::TFormatSettings &formats = platform::FormatSettings();
    formats.ShortDateFormat = "yyyy-MM-dd";
    formats.LongDateFormat = "yyyy-MM-dd";
    formats.ShortTimeFormat = "hh:mm:ss";
    formats.LongTimeFormat = "hh:mm:ss";
    formats.DateSeparator = '-';
    formats.TimeSeparator = ':';
    // Nothing here refreshes these formats from the system's regional settings, so they hold for
    // the life of the process.

    // The application name serves as its title: message boxes take it as their caption.
    const QString title = QString::fromStdString(kind_.Title);
    QCoreApplication::setApplicationName(title);
    setWindowTitle(title);
    StartListener();
}

void TMainForm::FormDestroy()
{
    StopListener();
}

void TMainForm::StartListener()
{
    ui->InfoMemo->appendPlainText(QString::fromStdString(kind_.StartLine));
    server_.Start();
}

void TMainForm::StopListener()
{
    server_.Stop();
    ui->InfoMemo->appendPlainText(QStringLiteral("接口监听服务器已经停止。"));
}

bool TMainForm::FormCloseQuery()
{
    return CheckAdminPassword();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    RunGuarded(this, [&] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    emit Closed();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ClientArea && event->type() == QEvent::Resize)
        ui->ToolBar->resize(ui->ClientArea->width(), ui->ToolBar->height());
    // The session ends after the operator agreed with the password: the window closes without
    // asking a second time.
    if (watched == qApp && event->type() == QEvent::Quit && sessionEndAllowed_) {
        hide();
        emit Closed();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SessionCommitDataRequest(QSessionManager &manager)
{
#ifndef QT_NO_SESSIONMANAGER
    // Before a log-off or shut-down: the window agrees to end only when the password is given.
    if (manager.allowsInteraction()) {
        bool mayEnd = false;
        RunGuarded(this, [&] { mayEnd = FormCloseQuery(); });
        manager.release();
        if (mayEnd) {
            sessionEndAllowed_ = true;
            return;
        }
    }
    manager.cancel();
#else
    (void)manager;
#endif
}

void TMainForm::ExitActionExecute()
{
    close();
}

void TMainForm::OptionActionExecute()
{
    if (CheckAdminPassword())
        kind_.ShowOptions();
}

void TMainForm::ChangePasswordActionExecute()
{
    if (CheckAdminPassword())
        ShowChangePasswordDialog();
}

void TMainForm::AboutActionExecute()
{
    ShowAboutDialog(kind_);
}

void TMainForm::TestActionExecute()
{
    kind_.Test();
}

} // namespace host
