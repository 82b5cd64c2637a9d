/*
 * Implements the door-lock test dialog. The constructor builds the generated UI, fixes its size
 * and wires each button through a wrapper that runs its handler under RunGuarded. Most handlers
 * make their one device call inside a Use of the monitor. Writing a card instead builds a
 * TRoomCard from the fields and hands it to IssueRoomCard, which takes the monitor itself.
 * FormCreate fills the two time fields with defaults.
 */
#include "forms/doorlock/DoorlockTestFormUnit.h"

#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/IssueRoomCardUnit.h"
#include "forms/host/MessageBoxes.h"
#include "platform/DateTime.h"

#include "ui_DoorlockTestFormUnit.h"

#include <QLabel>

namespace doorlock {

TDoorlockTestForm::TDoorlockTestForm(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                                     host::TDeviceMonitor<TBaseDoorlock> &Device, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDoorlockTestForm>()), settings_(Settings), store_(Store),
      device_(Device)
{
    ui->setupUi(this);
    // Fixed to the size setupUi produced; the labels are then fitted to their own texts.
    setFixedSize(size());
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label7, ui->Label8})
        label->adjustSize();

    // Turns a member-function pointer into a slot closure capturing this; connecting with this as
    // context drops the slot when the dialog is destroyed.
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
    // TDateTime counts days, so 1.0 / 24 is one hour: opened at 10:00, check-in shows 09:00 today
    // and check-out (now + 2) shows 10:00 two days later.
    ui->CheckInDateTimeTxt->setText(
        QString::fromStdString(platform::FormatDateTime("YYYY-MM-DD HH:NN:SS", now - 1.0 / 24)));
    ui->CheckOutDateTimeTxt->setText(QString::fromStdString(platform::FormatDateTime("YYYY-MM-DD HH:NN:SS", now + 2)));
}

void TDoorlockTestForm::OpenPortBtnClick()
{
    device_.Use([](TBaseDoorlock *device) { device->OpenDevice(); });
}

void TDoorlockTestForm::ClosePortBtnClick()
{
    device_.Use([](TBaseDoorlock *device) { device->CloseDevice(); });
}

void TDoorlockTestForm::beepBtnClick()
{
    device_.Use([](TBaseDoorlock *device) { device->Beep(); });
}

void TDoorlockTestForm::ReadCardBtnClick()
{
    // Use returns the lambda's value, so the number leaves the monitor as the lambda's result;
    // ReadCard's own answer is not used.
    const std::int64_t cardNo = device_.Use([](TBaseDoorlock *device) {
        std::int64_t read = 0;
        device->ReadCard(read);
        return read;
    });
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
    card.CheckInTime = platform::StrToWholeDateTime(ui->CheckInDateTimeTxt->text().toStdString());
    card.CheckOutTime = platform::StrToWholeDateTime(ui->CheckOutDateTimeTxt->text().toStdString());
    card.IsCopy = ui->IsCopyCheckBox->isChecked();
    // RegisterId stays empty and every test card carries this guest name; IssueRoomCard takes the
    // monitor itself, so this handler does not enter Use.
    card.GuestName = "Test";
    // Nothing of the outcome is shown.
    IssueRoomCard(settings_, store_, device_, card);
}

void TDoorlockTestForm::EraseCardBtnClick()
{
    device_.Use([](TBaseDoorlock *device) { device->EraseCard(); });
}

void ShowDoorlockTestDialog(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                            host::TDeviceMonitor<TBaseDoorlock> &Device)
{
    TDoorlockTestForm form(Settings, Store, Device);
    form.exec();
}

} // namespace doorlock
