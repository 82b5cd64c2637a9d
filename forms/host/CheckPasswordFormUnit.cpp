/*
 * Runs the administrator password prompt and supplies helpers shared with the other password
 * dialogs. The OK handler compares the trimmed entry with the stored password in SysOption and
 * accepts only on a match. CheckAdminPassword turns the modal result into a bool.
 * SetUpPasswordButtons wires OK through RunGuarded, and EditEntry trims the text the dialogs read.
 */
#include "forms/host/CheckPasswordFormUnit.h"

#include "ui_CheckPasswordFormUnit.h"

#include "common/SysOptionUnit.h"
#include "forms/host/FormAssets.h"
#include "forms/host/MainFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "host/AdminPassword.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace host {

TCheckPasswordForm::TCheckPasswordForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCheckPasswordForm>())
{
    LoadFormAssets();
    ui->setupUi(this);
    UseFixedDialogBorder(this);
    SetUpPasswordButtons(this, ui->btnOK, ui->btnCancel, ui->edtPswd, [this] { btnOKClick(); });
}

TCheckPasswordForm::~TCheckPasswordForm() = default;

void TCheckPasswordForm::btnOKClick()
{
    // SysOption must be set before the prompt is shown; its Password is the stored hash, not the
    // typed text.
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
    // Cancel or closing the window gives false.
    return form.exec() == QDialog::Accepted;
}

void SetUpPasswordButtons(QDialog *dialog, QPushButton *ok, QPushButton *cancel, QLineEdit *entry,
                          const std::function<void()> &onOK)
{
    ok->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel->setIcon(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton));
    // onOK is captured by copy, so the caller's function object need not outlive this call.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, onOK] { RunGuarded(dialog, onOK); });
    entry->setFocus();
}

std::string EditEntry(const QLineEdit *edit)
{
    const std::string text = edit->text().toStdString();
    // Blanks and control characters are the bytes up to 0x20; no byte of a multi-byte UTF-8
    // character is among them.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t first = 0;
    std::size_t last = text.size();
    // Trimming " \tabc\n" gives "abc"; an all-blank text ends with first == last and gives "".
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace host
