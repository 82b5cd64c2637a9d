#include "forms/host/ChangePasswordFormUnit.h"

#include "ui_ChangePasswordFormUnit.h"

#include "common/SysOptionUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "host/AdminPassword.h"

namespace host {

TChangePasswordForm::TChangePasswordForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TChangePasswordForm>())
{
    LoadFormAssets();
    ui->setupUi(this);
    UseFixedDialogBorder(this);
    SetUpPasswordButtons(this, ui->btnOK, ui->btnCancel, ui->edtPswd, [this] { btnOKClick(); });
}

TChangePasswordForm::~TChangePasswordForm() = default;

void TChangePasswordForm::btnOKClick()
{
    const std::string password = EditEntry(ui->edtPswd);
    if (password != EditEntry(ui->edtConfirmPswd)) {
        ShowMessageBox(this, "您两次输入的密码不一致，请重新输入！", kPasswordCaption, TMsgIcon::Error);
        return;
    }
    // The file still holds the old password when saving fails, so the old one stays in force;
    // the error box names the file and the dialog stays open.
    const std::string previous = SysOption->Password;
    SysOption->Password = HashAdminPassword(password);
    try {
        SysOption->Save();
    } catch (...) {
        SysOption->Password = previous;
        throw;
    }
    ShowMessageBox(this, "管理员密码更改成功！", kPasswordCaption, TMsgIcon::Information);
    accept();
}

void ShowChangePasswordDialog()
{
    TChangePasswordForm form(MainForm);
    form.exec();
}

} // namespace host
