#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TChangePasswordForm;
}

namespace host {

// Sets a new administrator password: both entries must agree; the password is saved hashed
// under a fresh salt. A failed save keeps the old password in force and the dialog open.
// Thread rule: main thread only.
class TChangePasswordForm : public QDialog {
    Q_OBJECT

  public:
    explicit TChangePasswordForm(QWidget *parent = nullptr);
    ~TChangePasswordForm() override;

    void btnOKClick();

  private:
    std::unique_ptr<Ui::TChangePasswordForm> ui;
};

// Shows the change dialog, owned by the main window.
void ShowChangePasswordDialog();

} // namespace host
