/*
 * A settings dialog for the card reader. FormCreate copies TOption into the controls when the
 * dialog is built. OK parses both numbers, builds a changed copy and saves it. Only after a
 * successful save does it assign the copy to the shared TOption, inside the device monitor.
 */
#include "forms/member/OptionFormUnit.h"

#include "forms/host/FormAssets.h"
#include "forms/host/MessageBoxes.h"
#include "member/OptionUnit.h"
#include "platform/StrToInt.h"
#include "ui_OptionFormUnit.h"

#include <exception>

namespace member {

TOptionForm::TOptionForm(TOption &Option, host::TDeviceMonitor<TBaseMember> &Device, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TOptionForm>()), option_(Option), device_(Device)
{
    ui->setupUi(this);
    host::UseFixedDialogBorder(this);
    // These are not wrapped in RunGuarded; OKBtnClick catches its own conversion and save errors.
    connect(ui->OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    FormCreate();
}

TOptionForm::~TOptionForm() = default;

void TOptionForm::FormCreate()
{
    // The match ignores case. A stored port name not in the list gives index -1, so no port is
    // selected.
    ui->PortNameCmb->setCurrentIndex(
        ui->PortNameCmb->findText(QString::fromStdString(option_.PortName), Qt::MatchFixedString));
    ui->LenEdit->setText(QString::number(option_.Len));
    ui->BlockEdit->setText(QString::number(option_.Block));
    ui->PwdEdit->setText(QString::fromStdString(option_.Password));
}

void TOptionForm::OKBtnClick()
{
    // Both are parsed before anything changes. For example, "abc" in BlockEdit shows the
    // conversion error, leaves Len unparsed and keeps the dialog open.
    std::int32_t block = 0, len = 0;
    try {
        block = platform::StrToInt(ui->BlockEdit->text().toStdString());
        len = platform::StrToInt(ui->LenEdit->text().toStdString());
    } catch (const std::exception &e) {
        host::ShowErrorBox(this, e.what());
        return;
    }

    // The new values take effect only once the file holds them, so after a failed save memory
    // and file still agree.
    TOption changed = option_;
    // With no selection the port name saved is empty, matching what FormCreate shows for an
    // unknown name.
    changed.PortName =
        ui->PortNameCmb->currentIndex() < 0 ? std::string() : ui->PortNameCmb->currentText().toStdString();
    changed.Block = block;
    changed.Len = len;
    changed.Password = ui->PwdEdit->text().toStdString();
    try {
        changed.Save();
    } catch (const std::exception &e) {
        host::ShowErrorBox(this, e.what());
        // A failed save closes the dialog as rejected, and option_ keeps its old values.
        reject();
        return;
    }
    device_.Use([&](TBaseMember *) { option_ = changed; });
    host::ShowMessageBox(this, "请重新启动程序,以启用设置的参数！", "提示", host::TMsgIcon::Information);
    accept();
}

void TOptionForm::CancelBtnClick()
{
    reject();
}

// Has no owner and returns only after the modal dialog is closed.
void ShowOptionForm(TOption &Option, host::TDeviceMonitor<TBaseMember> &Device)
{
    TOptionForm form(Option, Device);
    form.exec();
}

} // namespace member
