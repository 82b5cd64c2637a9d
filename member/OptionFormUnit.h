#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TOptionForm;
}

namespace member {

// The card reader's settings dialog over host::Option. OK checks every field before it applies
// any: a bad sector or block number shows the conversion error and leaves the dialog open with
// nothing changed. The values take effect once saved: when the file cannot be written the error
// is shown, the dialog closes and the settings stay as the file holds them. The key is shown
// masked and kept unless retyped.
// Thread rule: main thread; the values are applied under host::MemberDeviceLock.
class TOptionForm : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionForm(QWidget *parent = nullptr);
    ~TOptionForm() override;

  private:
    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

    std::unique_ptr<Ui::TOptionForm> ui;
};

// Creates the card-reader settings dialog, shows it modally and releases it.
void ShowOptionForm();

} // namespace member
