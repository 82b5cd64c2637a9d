/*
 * A manual test dialog whose buttons each make one call on the global member device while holding
 * host::MemberDeviceLock. The constructor wires every button through a wrapper that runs its
 * handler inside host::RunGuarded. The channel for write and read comes from the type box's
 * visible text.
 */
#include "member/MemberTestFormUnit.h"

#include "host/FormAssets.h"
#include "host/Globals.h"
#include "host/MessageBoxes.h"
#include "member/BaseMemberUnit.h"
#include "ui_MemberTestFormUnit.h"

#include <mutex>

namespace member {

TMemberTestForm::TMemberTestForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TMemberTestForm>())
{
    ui->setupUi(this);
    host::UseFixedDialogBorder(this);
    ui->ChannelCmb->setCurrentIndex(0);
    // Turns a pointer to a member handler into a slot lambda, so all five buttons share one
    // guarded path.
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
    // The choice is compared by its displayed text, so renaming that item in the form makes every
    // choice give 11.
    return ui->ChannelCmb->currentText() == QString::fromUtf8("酒店会员卡") ? -1 : 11;
}

void TMemberTestForm::OpenPortBtnClick()
{
    std::lock_guard lock(host::MemberDeviceLock);
    host::MemberDevice->OpenDevice();
}

void TMemberTestForm::ClosePortBtnClick()
{
    std::lock_guard lock(host::MemberDeviceLock);
    host::MemberDevice->CloseDevice();
}

void TMemberTestForm::beepBtnClick()
{
    std::lock_guard lock(host::MemberDeviceLock);
    host::MemberDevice->Beep();
}

void TMemberTestForm::WriteCardBtnClick()
{
    const std::string cardNo = ui->CardNoEdit->text().toStdString();
    const std::int32_t channel = ChannelNumber();
    std::lock_guard lock(host::MemberDeviceLock);
    // Only the typed number is sent; the three extra fields go as empty strings.
    host::MemberDevice->WriteCard(cardNo, "", "", "", channel);
}

void TMemberTestForm::ReadCardBtnClick()
{
    const std::int32_t channel = ChannelNumber();
    std::string cardNo, password, expireDate, guestName, score;
    {
        // The lock covers only the device call; the edits are filled after it is released.
        std::lock_guard lock(host::MemberDeviceLock);
        host::MemberDevice->ReadCard(false, cardNo, password, expireDate, guestName, score, channel);
    }
    ui->CardNoEdit->setText(QString::fromStdString(cardNo));
    ui->PasswordEdit->setText(QString::fromStdString(password));
}

void ShowMemberTestDialog()
{
    // The form lives on the stack, so it is destroyed when exec returns.
    TMemberTestForm form;
    form.exec();
}

} // namespace member
