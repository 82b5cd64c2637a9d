#include "forms/host/CheckPasswordFormUnit.h"

#include "ui_CheckPasswordFormUnit.h"

#include "common/SysOptionUnit.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "host/AdminPassword.h"

#include <QStyle>

namespace host {

TCheckPasswordForm::TCheckPasswordForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCheckPasswordForm>())
{
    LoadFormAssets();
    ui->setupUi(this);
    UseFixedDialogBorder(this);
    ui->btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    ui->edtPswd->setFocus();
}

TCheckPasswordForm::~TCheckPasswordForm() = default;

void TCheckPasswordForm::btnOKClick()
{
    if (AdminPasswordMatches(SysOption->Password, EditEntry(ui->edtPswd))) {
        accept();
        return;
    }
    ShowMessageBox(this, "密码错误 ！", kPasswordCaption, TMsgIcon::Error);
    ui->edtPswd->setFocus();
}

bool CheckAdminPassword()
{
    TCheckPasswordForm form(MainForm);
    return form.exec() == QDialog::Accepted;
}

std::string EditEntry(const QLineEdit *edit)
{
    const std::string text = edit->text().toStdString();
    // Blanks and control characters are the bytes up to 0x20; no byte of a multi-byte UTF-8
    // character is among them.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace host
