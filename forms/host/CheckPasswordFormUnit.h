#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace Ui {
class TCheckPasswordForm;
}

namespace host {

// The administrator password prompt: closes with the OK result only on the right password.
// Thread rule: main thread only.
class TCheckPasswordForm : public QDialog {
    Q_OBJECT

  public:
    explicit TCheckPasswordForm(QWidget *parent = nullptr);
    ~TCheckPasswordForm() override;

    // A wrong entry shows "密码错误 ！" and leaves the prompt open with the entry and the focus in edtPswd.
    void btnOKClick();

  private:
    std::unique_ptr<Ui::TCheckPasswordForm> ui;
};

// Shows the prompt, owned by the main window, and answers whether the password was given.
bool CheckAdminPassword();

// The text of an edit without its leading and trailing blanks and control characters.
std::string EditEntry(const QLineEdit *edit);

// The common part of a password dialog's set-up: OK and Cancel get the desktop's icons, a click
// on OK runs onOK with its failure shown in a message box, and the entry takes the focus.
void SetUpPasswordButtons(QDialog *dialog, QPushButton *ok, QPushButton *cancel, QLineEdit *entry,
                          const std::function<void()> &onOK);

// The message boxes of the password dialogs carry this caption.
inline constexpr const char *kPasswordCaption = "提示";

} // namespace host
