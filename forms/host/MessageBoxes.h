#pragma once
// Every message box of the program goes through here, so tests can answer them without a
// window: with a hook set, a box is recorded and not shown. Where nobody can answer a box (no
// display, or the system is ending the process), its text goes to standard error and the log.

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

// Who is there to answer a box.
// ByDisplay: a person when the program has a display; nobody when the Qt platform is "offscreen"
// or "minimal" (a start without a display, as scripts/run makes it) or no GUI application exists.
// Unattended: nobody; the system is ending the process.
// Attended: a person, even without a display (tests that look at a real box).
enum class TAttendance { ByDisplay, Unattended, Attended };

// Shows a modal box with one OK button; its text is plain text, never markup. Unattended, the
// box writes "caption: text" as one line to standard error and the text as one log entry, and
// returns at once.
void ShowMessageBox(QWidget *parent, const std::string &text, const std::string &caption, TMsgIcon icon);

// The error box for a failure that escaped an event handler: its message, the error icon and
// the application title as caption.
void ShowErrorBox(QWidget *parent, const std::string &message);

// The error box for a failure the log keeps as well: the message is one log entry, whoever
// answers the box.
void ShowLoggedErrorBox(QWidget *parent, const std::string &message);

// Runs an event handler; a failure that escapes it is shown in the error box and the window
// stays open.
void RunGuarded(QWidget *parent, const std::function<void()> &handler);

// Replaces showing with recording (tests); an empty hook restores real boxes. A hook comes
// before the attendance: it stands for a person.
void SetMessageBoxHook(std::function<void(const TShownMessage &)> hook);

// ByDisplay unless changed.
void SetAttendance(TAttendance attendance);

// True when a box reaches nobody: no hook, and unattended or without a display.
bool Unattended();

} // namespace host
