#pragma once
#include "common/DeviceMonitor.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TOptionForm;
}

namespace member {

class TBaseMember;
class TOption;

// The card reader's settings dialog over the card-reader settings. OK checks every field before it applies
// any: a bad sector or block number shows the conversion error and leaves the dialog open with
// nothing changed. The values take effect once saved: when the file cannot be written the error
// is shown, the dialog closes and the settings stay as the file holds them. The key is shown
// masked and kept unless retyped.
// Thread rule: main thread; the values are applied inside a call through the member device's
// monitor, so no card operation sees them half applied.
class TOptionForm : public QDialog {
    Q_OBJECT
  public:
    TOptionForm(TOption &Option, host::TDeviceMonitor<TBaseMember> &Device, QWidget *parent = nullptr);
    ~TOptionForm() override;

  private:
    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

    std::unique_ptr<Ui::TOptionForm> ui;
    TOption &option_;
    host::TDeviceMonitor<TBaseMember> &device_;
};

// Creates the card-reader settings dialog, shows it modally and releases it.
void ShowOptionForm(TOption &Option, host::TDeviceMonitor<TBaseMember> &Device);

} // namespace member
