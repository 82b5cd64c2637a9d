#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class TMemberTestForm;
}

namespace member {

// Drives host::MemberDevice by hand: open, beep, close, write a typed card number, read a card.
// Outcomes go to the log file; a read shows the card number and password it returned.
// Thread rule: main thread; every device call is made under host::MemberDeviceLock.
class TMemberTestForm : public QDialog {
    Q_OBJECT
  public:
    explicit TMemberTestForm(QWidget *parent = nullptr);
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
};

// Creates the member test dialog without an owner, shows it modally and releases it.
void ShowMemberTestDialog();

} // namespace member
