#pragma once
#include "common/DeviceMonitor.h"

#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class TMemberTestForm;
}

namespace member {

class TBaseMember;

// Drives the member device by hand: open, beep, close, write a typed card number, read a card.
// Outcomes go to the log file; a read shows the card number and password it returned.
// Thread rule: main thread; every device call is made through the device's monitor.
class TMemberTestForm : public QDialog {
    Q_OBJECT
  public:
    explicit TMemberTestForm(host::TDeviceMonitor<TBaseMember> &Device, QWidget *parent = nullptr);
    ~TMemberTestForm() override;

    // -1 for the hotel member card, 11 for anything else in the type box.
    std::int32_t ChannelNumber() const;

  private:
    void OpenPortBtnClick();
    void ClosePortBtnClick();
    void beepBtnClick();
    void WriteCardBtnClick();
    void ReadCardBtnClick();

    std::unique_ptr<Ui::TMemberTestForm> ui;
    host::TDeviceMonitor<TBaseMember> &device_;
};

// Creates the member test dialog without an owner, shows it modally and releases it.
void ShowMemberTestDialog(host::TDeviceMonitor<TBaseMember> &Device);

} // namespace member
