// Shows the main window and every dialog of the host in turn and saves a picture of each, as
// the screen shows it (window frame and caption included when a window manager runs). Run by
// scripts/screenshots on a virtual display; the argument is the folder for the pictures.

#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "forms/host/AboutFormUnit.h"
#include "forms/host/ChangePasswordFormUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "host/InterfaceServer.h"
#include "member/BaseMemberUnit.h"
#include "platform/Listener.h"
#include "tests/common/FreePort.h"
#include "tests/host/GuiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>

using namespace host;
using namespace testing_support;

namespace {

QString folder;

void Settle(int ms = 1200)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves the part of the screen the window takes, its frame included.
void Shoot(QWidget *window, const QString &name)
{
    // The frame is known once the window manager has put it around the window.
    for (int i = 0; i < 30 && window->frameGeometry() == window->geometry(); ++i)
        Settle(100);
    Settle();
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = QDir(folder).filePath(name + ".png");
    if (!shot.save(file))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

void ShootDialog(QWidget *dialog, const QString &name)
{
    dialog->show();
    Shoot(dialog, name);
    dialog->close();
}

void ShootMessage(QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon,
                  const QString &name)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    ShootDialog(&box, name);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    TSysOptionOnDisk settings;
    settings.option.MemberPortNo = FreePort();
    TLogFile log(settings.dir.File("screenshots.LOG"));
    LogFile = &log;
    member::TBaseMember device;
    const TTestKinds kinds(log, settings.option, &device);
    const TInterfaceKind kind = kinds.Entry(ikMember);

    application.setWindowIcon(ProgramIcon());
    {
        TInterfaceServer server(kind, settings.option, TNetworkOption{}, log);
        TMainForm form(kind, server);
        MainForm = &form;
        form.show();
        Shoot(&form, "main-window");

        auto *tools = form.findChild<QMenu *>(QStringLiteral("ToolsMenuItem"));
        form.findChild<QMenuBar *>(QStringLiteral("MainMenu"))->setActiveAction(tools->menuAction());
        Shoot(&form, "main-window-tools-menu");
        tools->close();

        TCheckPasswordForm prompt(&form);
        prompt.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(QStringLiteral("tovrel"));
        ShootDialog(&prompt, "check-password");
        ShootMessage(&prompt, QStringLiteral("密码错误 ！"), QString::fromUtf8(kPasswordCaption), QMessageBox::Critical,
                     "check-password-wrong");

        TChangePasswordForm change(&form);
        change.findChild<QLineEdit *>(QStringLiteral("edtPswd"))->setText(QStringLiteral("secret"));
        change.findChild<QLineEdit *>(QStringLiteral("edtConfirmPswd"))->setText(QStringLiteral("secreT"));
        ShootDialog(&change, "change-password");
        ShootMessage(&change, QStringLiteral("您两次输入的密码不一致，请重新输入！"),
                     QString::fromUtf8(kPasswordCaption), QMessageBox::Critical, "change-password-differ");
        ShootMessage(&change, QStringLiteral("管理员密码更改成功！"), QString::fromUtf8(kPasswordCaption),
                     QMessageBox::Information, "change-password-saved");

        TAboutForm about(kind);
        ShootDialog(&about, "about");

        // The error box of a second instance, with the listener's own words.
        QString failure;
        try {
            platform::TListener second([](platform::TServerConnection &) {});
            second.SetPort(settings.option.MemberPortNo);
            second.Start();
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
        ShootMessage(nullptr, failure, QApplication::applicationDisplayName(), QMessageBox::Critical,
                     "error-port-taken");
        MainForm = nullptr;
    }
    LogFile = nullptr;
    return 0;
}
