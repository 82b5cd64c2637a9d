#pragma once
#include "common/DeviceMonitor.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TDoorlockTestForm;
}

namespace host {
class TSysOption;
}

namespace doorlock {

class TBaseDoorlock;
class TDoorlockRecordManager;

// The "测试" dialog: drives the door-lock device by hand (open, beep, close, write a room card by
// the start-time rule, read, erase). Each button's device and record-store calls run inside one
// Use of the device's monitor; an error they raise is shown in the error box and the dialog stays
// open. It opens only with a device in the monitor.
// Thread rule: user-interface thread only.
class TDoorlockTestForm : public QDialog {
    Q_OBJECT

  public:
    // Store is none when its creation failed; all three outlive the dialog.
    TDoorlockTestForm(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                      host::TDeviceMonitor<TBaseDoorlock> &Device, QWidget *parent = nullptr);
    ~TDoorlockTestForm() override;

  private:
    void FormCreate();
    void OpenPortBtnClick();
    void ClosePortBtnClick();
    void beepBtnClick();
    void ReadCardBtnClick();
    void WriteCardBtnClick();
    void EraseCardBtnClick();

    std::unique_ptr<Ui::TDoorlockTestForm> ui;
    const host::TSysOption &settings_;
    TDoorlockRecordManager *const store_;
    host::TDeviceMonitor<TBaseDoorlock> &device_;
};

// Creates the door-lock test dialog without an owner, shows it modally and releases it.
void ShowDoorlockTestDialog(const host::TSysOption &Settings, TDoorlockRecordManager *Store,
                            host::TDeviceMonitor<TBaseDoorlock> &Device);

} // namespace doorlock
