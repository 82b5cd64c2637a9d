/*
 * Routes every message box through one place: a hook, when set, records the box; unattended mode
 * writes its text to the log; otherwise a modal Qt box with one OK button is shown. ShowErrorBox
 * and RunGuarded build on ShowMessageBox.
 */
#include "host/MessageBoxes.h"

#include "host/Globals.h"
#include "host/LogFileUnit.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace host {

namespace {

std::function<void(const TShownMessage &)> &Hook()
{
    // Kept inside a function so that it is built on first use.
    static std::function<void(const TShownMessage &)> hook;
    return hook;
}

bool unattendedMode = false;

QMessageBox::Icon ToQt(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::None:
        break;
    }
    // None, and any value outside the enumeration, gets no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void ShowMessageBox(QWidget *parent, const std::string &text, const std::string &caption, TMsgIcon icon)
{
    if (Hook()) {
        Hook()({text, caption, icon});
        return;
    }
    if (unattendedMode) {
        // With no log file the text is dropped; the caption and icon are never logged.
        if (LogFile)
            LogFile->Write(text);
        return;
    }
    QMessageBox box(ToQt(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

void ShowErrorBox(QWidget *parent, const std::string &message)
{
    ShowMessageBox(parent, message, QApplication::applicationDisplayName().toStdString(), TMsgIcon::Error);
}

void RunGuarded(QWidget *parent, const std::function<void()> &handler)
{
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

void SetUnattended(bool unattended)
{
    unattendedMode = unattended;
}

} // namespace host
