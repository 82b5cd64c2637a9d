/*
 * A hand-test dialog for the member device. Each button is wired through RunGuarded to one
 * handler. Each handler makes its device call inside device_.Use and skips the call when the
 * monitor passes a null device. Reading and writing both take their channel from the type box
 * through ChannelNumber. A read copies the returned card number and password back into the edits.
 */
#include "forms/member/MemberTestFormUnit.h"

#include "forms/host/FormAssets.h"
#include "forms/host/MessageBoxes.h"
#include "member/BaseMemberUnit.h"
#include "ui_MemberTestFormUnit.h"

namespace member {

TMemberTestForm::TMemberTestForm(host::TDeviceMonitor<TBaseMember> &Device, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TMemberTestForm>()), device_(Device)
{
    ui->setupUi(this);
    host::UseFixedDialogBorder(this);
    // Starts on the first type entry, so a click before the operator picks one still has a defined
    // channel.
    ui->ChannelCmb->setCurrentIndex(0);
    // Wraps a member handler so that a std::exception escaping it shows an error box with this
    // dialog as parent, and the dialog stays open.
    const auto guarded = [this](void (TMemberTestForm::*handler)()) {
        return [this, handler] { host::RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->OpenPortBtn, &QPushButton::clicked, this, guarded(&TMemberTestForm::OpenPortBtnClick));
    connect(ui->ClosePortBtn, &QPushButton::clicked, this, guarded(&TMemberTestForm::ClosePortBtnClick));
    connect(ui->beepBtn, &QPushButton::clicked, this, guarded(&TMemberTestForm::beepBtnClick));
    connect(ui->WriteCardBtn, &QPushButton::clicked, this, guarded(&TMemberTestForm::WriteCardBtnClick));
    connect(ui->ReadCardBtn, &QPushButton::clicked, this, guarded(&TMemberTestForm::ReadCardBtnClick));
}

TMemberTestForm::~TMemberTestForm() = default;

std::int32_t TMemberTestForm::ChannelNumber() const
{
    // The match is exact. Any other text, including an empty box, gives 11.
    return ui->ChannelCmb->currentText() == QString::fromUtf8("酒店会员卡") ? -1 : 11;
}

void TMemberTestForm::OpenPortBtnClick()
{
    device_.Use([](TBaseMember *device) {
        if (device)
            device->OpenDevice();
    });
}

void TMemberTestForm::ClosePortBtnClick()
{
    device_.Use([](TBaseMember *device) {
        if (device)
            device->CloseDevice();
    });
}

void TMemberTestForm::beepBtnClick()
{
    device_.Use([](TBaseMember *device) {
        if (device)
            device->Beep();
    });
}

void TMemberTestForm::WriteCardBtnClick()
{
    // Text and channel are read before Use, and the lambda captures them by reference; the
    // remaining fields are passed as empty strings.
    const std::string cardNo = ui->CardNoEdit->text().toStdString();
    const std::int32_t channel = ChannelNumber();
    device_.Use([&](TBaseMember *device) {
        if (device)
            device->WriteCard(cardNo, "", "", "", channel);
    });
}

void TMemberTestForm::ReadCardBtnClick()
{
    const std::int32_t channel = ChannelNumber();
    // These start empty. When the monitor passes a null device, both edits are therefore cleared
    // rather than left with their old text.
    std::string cardNo, password, expireDate, guestName, score;
    device_.Use([&](TBaseMember *device) {
        if (device)
            device->ReadCard(false, cardNo, password, expireDate, guestName, score, channel);
    });
    // Reached only if no exception escaped the Use call; otherwise RunGuarded shows it and the
    // edits keep their text.
    ui->CardNoEdit->setText(QString::fromStdString(cardNo));
    ui->PasswordEdit->setText(QString::fromStdString(password));
}

void ShowMemberTestDialog(host::TDeviceMonitor<TBaseMember> &Device)
{
    // The dialog has no owner and lives on the stack, so it is destroyed as soon as exec returns.
    TMemberTestForm form(Device);
    form.exec();
}

} // namespace member
