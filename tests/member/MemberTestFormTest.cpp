/*
 * Drives the member test dialog with simulated clicks against a device that records each call and
 * checks, through the lock probe, that the device lock was held during the call. The message-box
 * hook collects the boxes that would be shown, so tests can check them without user input. Each
 * test checks the dialog's layout, how the channel combo box's text becomes a channel number, how
 * read results fill the edits, and that a device exception is shown while the dialog stays usable.
 * Cleanup checks the lock and makes sure no window is left open.
 */
#include "forms/host/MessageBoxes.h"
#include "forms/member/MemberTestFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "tests/member/MemberTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace {

// Records what the dialog asks of the device and whether the device lock was held meanwhile.
class TRecordingMember : public member::TBaseMember {
  public:
    // Open and close always report success, so the only outcome to check is the recorded call.
    bool OpenDevice() override { return Note("open"); }
    bool CloseDevice() override { return Note("close"); }
    void Beep() override
    {
        Note("beep");
        if (failBeep)
            throw std::runtime_error("buzzer broken");
    }
    bool WriteCard(const std::string &CardNo, const std::string &Extra1, const std::string &Extra2,
                   const std::string &Extra3, std::int32_t Channel) override
    {
        Note("write " + CardNo + "|" + Extra1 + "|" + Extra2 + "|" + Extra3);
        channel = Channel;
        // Writes always fail, which lets the write test show that a failure brings up no message
        // box.
        return false;
    }
    bool ReadCard(bool ReadFlag, std::string &CardNo, std::string &Password, std::string &ExpireDate,
                  std::string &GuestName, std::string &Score, std::int32_t Channel) override
    {
        Note(std::string("read ") + (ReadFlag ? "true" : "false"));
        channel = Channel;
        // The card number and password come from the fields; the other outputs are fixed, and they
        // are filled even when the read fails.
        CardNo = cardNo, Password = password, ExpireDate = "2027-01-01", GuestName = "g", Score = "1";
        return readResult;
    }

    bool Note(const std::string &call)
    {
        calls.push_back(call);
        // The flag is a running AND: one call made without the lock leaves it false for the rest
        // of the test.
        lockHeld = lockHeld && probe && probe->Held();
        return true;
    }

    std::vector<std::string> calls;
    std::int32_t channel = 0;
    // lockHeld starts true, so a test that never calls the device still passes the cleanup check.
    bool lockHeld = true, failBeep = false, readResult = true;
    std::string cardNo, password;
    testing_support::TLockProbe *probe = nullptr;
};

} // namespace

class MemberTestFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        // Each test starts from a fresh recorder; the assignment also resets probe to null, so it
        // is set again on the next line.
        device = TRecordingMember();
        device.probe = &probe;
        shown.clear();
        // The hook collects message boxes instead of showing them, so no test ever blocks on one.
        host::SetMessageBoxHook([this](const host::TShownMessage &message) { shown.push_back(message); });
    }
    void cleanup()
    {
        host::SetMessageBoxHook(nullptr);
        QVERIFY(device.lockHeld);
        // Each dialog is a stack object, so none may still be a top-level widget once the test
        // ends.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void looksAsDesigned()
    {
        member::TMemberTestForm form(monitor);
        QCOMPARE(form.windowTitle(), QString::fromUtf8("测试"));
        QCOMPARE(form.size(), QSize(441, 311));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        const std::pair<const char *, const char *> buttons[] = {{"OpenPortBtn", "打开串口"},
                                                                 {"beepBtn", "Beep"},
                                                                 {"ClosePortBtn", "关闭串口"},
                                                                 {"ReadCardBtn", "读卡"},
                                                                 {"WriteCardBtn", "写卡"}};
        for (const auto &[name, text] : buttons)
            QCOMPARE(Button(form, name)->text(), QString::fromUtf8(text));
        QComboBox *channel = form.findChild<QComboBox *>("ChannelCmb");
        QVERIFY(channel->isEditable());
        QCOMPARE(channel->count(), 2);
        QCOMPARE(channel->itemText(0), QString::fromUtf8("酒店会员卡"));
        QCOMPARE(channel->itemText(1), QString::fromUtf8("Tovrel联盟卡"));
        QCOMPARE(channel->currentIndex(), 0);
        QCOMPARE(Edit(form, "CardNoEdit")->text(), QString());
        QCOMPARE(Edit(form, "PasswordEdit")->echoMode(), QLineEdit::Normal);
        QStringList labels;
        for (const QLabel *label : form.findChildren<QLabel *>())
            labels << label->text();
        labels.sort();
        QStringList expected{QString::fromUtf8("类型"), QString::fromUtf8("卡号"), QString::fromUtf8("密码:")};
        expected.sort();
        QCOMPARE(labels, expected);
    }

    void writeUsesTheChannelNumber_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("channel");
        // The channel follows the combo box text, not its index: text equal to the first item
        // gives -1 and any other text gives 11. For example, index 0 with `VIP` typed, or with the
        // text emptied, gives 11, while index 1 with the first item's text typed gives -1.
        QTest::newRow("hotel member card") << 0 << QString() << -1;
        QTest::newRow("alliance card") << 1 << QString() << 11;
        QTest::newRow("hotel text typed") << 1 << QString::fromUtf8("酒店会员卡") << -1;
        QTest::newRow("other text typed") << 0 << "VIP" << 11;
        QTest::newRow("text emptied") << 0 << "" << 11;
    }
    void writeUsesTheChannelNumber()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(int, channel);
        member::TMemberTestForm form(monitor);
        form.show();
        auto *combo = form.findChild<QComboBox *>("ChannelCmb");
        combo->setCurrentIndex(index);
        if (!typed.isNull())
            combo->setEditText(typed);
        Edit(form, "CardNoEdit")->setText("12345678");
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);
        // The dialog passes empty extras, and the card number edit is not cleared afterwards.
        QCOMPARE(device.calls, (std::vector<std::string>{"write 12345678|||"}));
        QCOMPARE(device.channel, channel);
        QVERIFY(shown.empty()); // the outcome is in the log only
        QCOMPARE(Edit(form, "CardNoEdit")->text(), QString("12345678"));
    }

    void readShowsCardNumberAndPassword_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("cardNo");
        QTest::addColumn<QString>("password");
        QTest::newRow("read") << true << "00012345"
                              << "";
        QTest::newRow("read with password") << true << "00012345"
                                            << "pw";
        // The edits show whatever the device returned, even after a failed read, and the old text
        // is always replaced.
        QTest::newRow("failed read empties both") << false << ""
                                                  << "";
        QTest::newRow("failed read shows what came back") << false << "9"
                                                          << "x";
    }
    void readShowsCardNumberAndPassword()
    {
        QFETCH(bool, result);
        QFETCH(QString, cardNo);
        QFETCH(QString, password);
        device.readResult = result;
        device.cardNo = cardNo.toStdString();
        device.password = password.toStdString();
        member::TMemberTestForm form(monitor);
        form.show();
        form.findChild<QComboBox *>("ChannelCmb")->setCurrentIndex(1);
        Edit(form, "CardNoEdit")->setText("old");
        Edit(form, "PasswordEdit")->setText("old");
        QTest::mouseClick(Button(form, "ReadCardBtn"), Qt::LeftButton);
        // The read button always passes false as the read flag.
        QCOMPARE(device.calls, (std::vector<std::string>{"read false"}));
        QCOMPARE(device.channel, 11);
        QCOMPARE(Edit(form, "CardNoEdit")->text(), cardNo);
        QCOMPARE(Edit(form, "PasswordEdit")->text(), password);
    }

    void portButtonsAndBeepCallTheDevice()
    {
        member::TMemberTestForm form(monitor);
        form.show();
        QTest::mouseClick(Button(form, "OpenPortBtn"), Qt::LeftButton);
        QTest::mouseClick(Button(form, "beepBtn"), Qt::LeftButton);
        QTest::mouseClick(Button(form, "ClosePortBtn"), Qt::LeftButton);
        QCOMPARE(device.calls, (std::vector<std::string>{"open", "beep", "close"}));
        QVERIFY(shown.empty());
    }

    void deviceFailureIsShownAndTheDialogStays()
    {
        // The beep throws, and the dialog must turn the exception text into a single message box.
        device.failBeep = true;
        member::TMemberTestForm form(monitor);
        form.show();
        QTest::mouseClick(Button(form, "beepBtn"), Qt::LeftButton);
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, std::string("buzzer broken"));
        QVERIFY(form.isVisible());
        // The lock was released: the next call goes through.
        QTest::mouseClick(Button(form, "OpenPortBtn"), Qt::LeftButton);
        QCOMPARE(device.calls.back(), std::string("open"));
    }

    void showMemberTestDialogRunsTheDialogModally()
    {
        bool sawDialog = false;
        // The timer fires inside the modal loop that ShowMemberTestDialog starts; rejecting the
        // dialog ends that loop so the call can return.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<member::TMemberTestForm *>(QApplication::activeModalWidget());
            sawDialog = form != nullptr;
            if (form)
                form->reject();
        });
        member::ShowMemberTestDialog(monitor);
        QVERIFY(sawDialog);
    }

  private:
    static QLineEdit *Edit(QWidget &form, const char *name) { return form.findChild<QLineEdit *>(name); }
    static QPushButton *Button(QWidget &form, const char *name) { return form.findChild<QPushButton *>(name); }

    TRecordingMember device;
    // The declaration order builds device, monitor and probe in that order and destroys them in
    // reverse, so the probe's pending calls finish while the monitor is still alive.
    host::TDeviceMonitor<member::TBaseMember> monitor{&device};
    testing_support::TLockProbe probe{monitor};
    std::vector<host::TShownMessage> shown;
};

QTEST_MAIN(MemberTestFormTest)
#include "MemberTestFormTest.moc"
