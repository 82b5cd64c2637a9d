#pragma once
#include "ui_ChangePasswordFormUnit.h"

#include <QDialog>

namespace host {

// Sets a new administrator password: both entries must agree; the password is saved hashed
// under a fresh salt. A failed save keeps the old password in force and the dialog open.
// Thread rule: main thread only.
class TChangePasswordForm : public QDialog, public Ui::TChangePasswordForm {
    Q_OBJECT

public:
    explicit TChangePasswordForm(QWidget *parent = nullptr);

    void btnOKClick();
};

// Shows the change dialog, owned by the main window.
void ShowChangePasswordDialog();

} // namespace host
