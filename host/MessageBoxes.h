#pragma once
// Every message box of the program goes through here, so tests can answer them without a
// window: with a hook set, a box is recorded and not shown.

#include <functional>
#include <string>

class QWidget;

namespace host {

enum class TMsgIcon { None, Information, Warning, Error };

struct TShownMessage {
    std::string text;
    std::string caption;
    TMsgIcon icon;
};

// Shows a modal box with one OK button.
void ShowMessageBox(QWidget *parent, const std::string &text, const std::string &caption, TMsgIcon icon);

// The error box for a failure that escaped an event handler: its message, the error icon and
// the application title as caption.
void ShowErrorBox(QWidget *parent, const std::string &message);

// Runs an event handler; a failure that escapes it is shown in the error box and the window
// stays open.
void RunGuarded(QWidget *parent, const std::function<void()> &handler);

// Replaces showing with recording (tests); an empty hook restores real boxes.
void SetMessageBoxHook(std::function<void(const TShownMessage &)> hook);

// While the system is ending the process nobody is there to answer a box: its text goes to the
// log file instead. A hook still comes first.
void SetUnattended(bool unattended);

} // namespace host
