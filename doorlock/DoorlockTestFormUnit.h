#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class TDoorlockTestForm;
}

namespace doorlock {

// The "测试" dialog: drives host::DoorlockDevice by hand (open, beep, close, write a room card by
// the start-time rule, read, erase). Its device and record-store calls run under
// host::DoorlockLock; an error they raise is shown in the error box and the dialog stays open.
// Thread rule: user-interface thread only.
class TDoorlockTestForm : public QDialog {
    Q_OBJECT

public:
    explicit TDoorlockTestForm(QWidget *parent = nullptr);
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
};

// Creates the door-lock test dialog without an owner, shows it modally and releases it.
void ShowDoorlockTestDialog();

} // namespace doorlock
