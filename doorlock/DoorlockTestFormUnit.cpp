/*
 * Wires up the door-lock test dialog. The constructor fixes the size, connects each button to its
 * handler through host::RunGuarded, and fills in default check-in and check-out texts. Open,
 * close, beep, read and erase call host::DoorlockDevice directly while holding host::DoorlockLock.
 * Writing a card builds a TRoomCard from the fields and passes it to IssueRoomCard.
 */
#include "doorlock/DoorlockTestFormUnit.h"

#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/IssueRoomCardUnit.h"
#include "host/Globals.h"
#include "host/MessageBoxes.h"
#include "platform/DateTime.h"

#include "ui_DoorlockTestFormUnit.h"

#include <QLabel>
#include <mutex>

namespace doorlock {

TDoorlockTestForm::TDoorlockTestForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TDoorlockTestForm>())
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label7, ui->Label8})
        label->adjustSize();

    // Wraps a member-function pointer in a slot that runs it inside RunGuarded, so an exception
    // raised by any handler is caught there.
    const auto guarded = [this](void (TDoorlockTestForm::*handler)()) {
        return [this, handler] { host::RunGuarded(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(ui->OpenPortBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::OpenPortBtnClick));
    connect(ui->beepBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::beepBtnClick));
    connect(ui->ClosePortBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::ClosePortBtnClick));
    connect(ui->WriteCardBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::WriteCardBtnClick));
    connect(ui->ReadCardBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::ReadCardBtnClick));
    connect(ui->EraseCardBtn, &QPushButton::clicked, this, guarded(&TDoorlockTestForm::EraseCardBtnClick));

    FormCreate();
}

TDoorlockTestForm::~TDoorlockTestForm() = default;

void TDoorlockTestForm::FormCreate()
{
    const platform::TDateTime now = platform::Now();
    // Check-in is now minus 1/24 and check-out is now plus 2, an hour back and two days ahead in
    // TDateTime's day units; both are whole-second texts for WriteCardBtnClick to parse.
    ui->CheckInDateTimeTxt->setText(
        QString::fromStdString(platform::FormatDateTime("YYYY-MM-DD HH:NN:SS", now - 1.0 / 24)));
    ui->CheckOutDateTimeTxt->setText(QString::fromStdString(platform::FormatDateTime("YYYY-MM-DD HH:NN:SS", now + 2)));
}

void TDoorlockTestForm::OpenPortBtnClick()
{
    std::lock_guard lock(host::DoorlockLock);
    host::DoorlockDevice->OpenDevice();
}

void TDoorlockTestForm::ClosePortBtnClick()
{
    std::lock_guard lock(host::DoorlockLock);
    host::DoorlockDevice->CloseDevice();
}

void TDoorlockTestForm::beepBtnClick()
{
    std::lock_guard lock(host::DoorlockLock);
    host::DoorlockDevice->Beep();
}

void TDoorlockTestForm::ReadCardBtnClick()
{
    std::int64_t cardNo = 0;
    {
        // The lock covers only the device call; the label is set after it is released.
        std::lock_guard lock(host::DoorlockLock);
        host::DoorlockDevice->ReadCard(cardNo);
    }
    // The number is shown whatever the result: the one the device left, 0 when it left none.
    ui->CardNoTxt->setText(QString::number(cardNo));
}

void TDoorlockTestForm::WriteCardBtnClick()
{
    // The times are read before anything is touched: a text that does not read changes nothing.
    TRoomCard card;
    card.BuildingCode = ui->RoomBuildingCodeTxt->text().toStdString();
    card.FloorCode = ui->RoomFloorCodeTxt->text().toStdString();
    card.RoomNo = ui->RoomNoTxt->text().toStdString();
    // Either parse can throw before the device is used; RunGuarded then reports the error.
    card.CheckInTime = platform::StrToWholeDateTime(ui->CheckInDateTimeTxt->text().toStdString());
    card.CheckOutTime = platform::StrToWholeDateTime(ui->CheckOutDateTimeTxt->text().toStdString());
    card.IsCopy = ui->IsCopyCheckBox->isChecked();
    card.GuestName = "Test";
    std::int64_t cardNo = 0;
    // The card number the device returns is not shown.
    IssueRoomCard(host::DoorlockDevice, card, cardNo);
}

void TDoorlockTestForm::EraseCardBtnClick()
{
    std::lock_guard lock(host::DoorlockLock);
    host::DoorlockDevice->EraseCard();
}

void ShowDoorlockTestDialog()
{
    // exec blocks until the dialog closes; the form lives on the stack and goes when the function
    // returns.
    TDoorlockTestForm form;
    form.exec();
}

} // namespace doorlock
