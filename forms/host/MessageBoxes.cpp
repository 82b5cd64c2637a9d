/*
 * Every box goes through ShowMessageBox, which picks one of three outcomes in order: a test hook
 * set with SetMessageBoxHook records it; otherwise, when Unattended() holds, the text goes to
 * standard error and the log; otherwise a modal QMessageBox is shown. The hook and the attendance
 * setting are process-wide state read on every call. ShowErrorBox and ShowLoggedErrorBox add the
 * error icon and the application display name as caption. RunGuarded wraps event handlers so that
 * a std::exception ends up in an error box.
 */
#include "forms/host/MessageBoxes.h"

#include "common/LogFileUnit.h"
#include "forms/Globals.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace host {

namespace {

// A function-local static is built on first use, so setting or reading the hook does not depend on
// when other files' statics are initialised.
std::function<void(const TShownMessage &)> &Hook()
{
    static std::function<void(const TShownMessage &)> hook;
    return hook;
}

TAttendance attendance = TAttendance::ByDisplay;

bool HasDisplay()
{
    // Also false with no application at all or a plain QCoreApplication, since qobject_cast yields
    // null for both.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon ToQt(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    // None, and any value outside the enum, falls through to NoIcon.
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void ShowMessageBox(QWidget *parent, const std::string &text, const std::string &caption, TMsgIcon icon)
{
    if (Hook()) {
        Hook()({text, caption, icon});
        return;
    }
    if (Unattended()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        // Standard error always gets the line; the log entry is written only when a log file
        // exists.
        if (LogFile)
            LogFile->Write(text);
        return;
    }
    QMessageBox box(ToQt(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, parent);
    // The texts come from the operator, the devices and the PMS: none of them is markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowErrorBox(QWidget *parent, const std::string &message)
{
    ShowMessageBox(parent, message, QApplication::applicationDisplayName().toStdString(), TMsgIcon::Error);
}

void ShowLoggedErrorBox(QWidget *parent, const std::string &message)
{
    // Unattended, the box itself is the log entry.
    if (!Unattended() && LogFile)
        LogFile->Write(message);
    ShowErrorBox(parent, message);
}

void RunGuarded(QWidget *parent, const std::function<void()> &handler)
{
    // Only std::exception is caught; anything else propagates to the caller.
    try {
        handler();
    } catch (const std::exception &e) {
        ShowErrorBox(parent, e.what());
    }
}

void SetMessageBoxHook(std::function<void(const TShownMessage &)> hook)
{
    Hook() = std::move(hook);
}

void SetAttendance(TAttendance newAttendance)
{
    attendance = newAttendance;
}

bool Unattended()
{
    // A hook overrides even an explicit Unattended setting.
    if (Hook())
        return false;
    switch (attendance) {
    case TAttendance::Unattended:
        return true;
    case TAttendance::Attended:
        return false;
    case TAttendance::ByDisplay:
        break;
    }
    return !HasDisplay();
}

} // namespace host
