/*
 * Tests the member option dialog with simulated clicks, capturing its message boxes through the
 * hook. Each test gets a fresh environment whose settings file does not exist until something
 * saves it. The tests check the fixed layout and defaults, case-insensitive matching of the stored
 * port name, and number parsing that stops at the first bad field with nothing changed. They also
 * check that OK applies the values under the device lock, saves them and asks for a restart. A
 * failed save shows the write error and leaves the options holding what the file contains.
 */
#include "forms/host/MessageBoxes.h"
#include "forms/member/OptionFormUnit.h"
#include "tests/member/MemberTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace testing_support;

class OptionFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        // The environment is rebuilt for each test, so every test gets a new temporary directory,
        // an empty settings path and the fixed clock.
        env = std::make_unique<TMemberEnvironment>();
        shown.clear();
        host::SetMessageBoxHook([this](const host::TShownMessage &message) { shown.push_back(message); });
    }
    void cleanup()
    {
        host::SetMessageBoxHook(nullptr);
        // Destroying the environment before the window check also restores the clock and removes
        // the temporary files.
        env.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void showsTheStoredSettings()
    {
        // The settings file does not exist yet, so Load leaves the defaults that the checks below
        // expect.
        env->option.Load();
        member::TOptionForm form(env->option, monitor);
        QCOMPARE(form.windowTitle(), QString::fromUtf8("Velisk会员卡接口配置"));
        QCOMPARE(form.size(), QSize(325, 236));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QStringList labels;
        for (const QLabel *label : form.findChildren<QLabel *>())
            labels << label->text();
        labels.sort();
        QStringList expected{QString::fromUtf8("端    口："), QString::fromUtf8("扇    区："),
                             QString::fromUtf8("块    号："), QString::fromUtf8("密码：")};
        expected.sort();
        QCOMPARE(labels, expected);

        QComboBox *port = Combo(form);
        QVERIFY(!port->isEditable());
        QStringList items;
        for (int i = 0; i < port->count(); ++i)
            items << port->itemText(i);
        QCOMPARE(items, (QStringList{"USB", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
        // The default port is shown by its item text.
        QCOMPARE(port->currentText(), QString("COM1"));
        QCOMPARE(Edit(form, "LenEdit")->text(), QString("16"));
        QCOMPARE(Edit(form, "BlockEdit")->text(), QString("4"));
        QCOMPARE(Edit(form, "PwdEdit")->text(), QString("FFFFFFFFFFFF"));
        // The password edit is masked.
        QCOMPARE(Edit(form, "PwdEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(Button(form, "OKBtn")->isDefault());
        QCOMPARE(Button(form, "OKBtn")->text(), QString::fromUtf8("确定"));
        QCOMPARE(Button(form, "CancelBtn")->text(), QString::fromUtf8("取消"));
    }

    void portNameIsFoundIgnoringCase_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("saved");
        // The stored name is matched against the items ignoring case, and OK saves the item's
        // spelling, so com1 is saved as COM1. A name with no match selects index -1, and OK then
        // saves an empty port name.
        QTest::newRow("exact") << "COM3" << 3 << "COM3";
        QTest::newRow("lower case shown as the item") << "com1" << 1 << "COM1";
        QTest::newRow("usb") << "usb" << 0 << "USB";
        QTest::newRow("unknown selects nothing and saves empty") << "LPT1" << -1 << "";
    }
    void portNameIsFoundIgnoringCase()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, saved);
        env->option.PortName = stored.toStdString();
        member::TOptionForm form(env->option, monitor);
        QCOMPARE(Combo(form)->currentIndex(), index);
        form.show();
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(env->option.PortName), saved);
    }

    void okKeepsTheMaskedKey()
    {
        env->option.Password = "A0A1A2A3A4A5";
        member::TOptionForm form(env->option, monitor);
        form.show();
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);
        // OK saves the masked text unchanged.
        QCOMPARE(env->option.Password, std::string("A0A1A2A3A4A5"));
        QVERIFY(ReadFile(env->option.FileName).find("Papyqewq=A5H3C5J5Q9B3") != std::string::npos);
    }

    void okAppliesSavesAndAsksForARestart()
    {
        // A section already in the file stays at the very start after the save.
        WriteFile(env->option.FileName, "[SysOption]\r\nMemberPortNo=9000\r\n");
        member::TOptionForm form(env->option, monitor);
        form.show();
        Combo(form)->setCurrentIndex(0);
        // Numbers are parsed with a hexadecimal prefix and leading spaces allowed, so 0x20 becomes
        // 32 and ` -3` becomes -3; a negative block is accepted.
        Edit(form, "LenEdit")->setText("0x20");
        Edit(form, "BlockEdit")->setText(" -3");
        Edit(form, "PwdEdit")->setText("A0A1");
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);

        QCOMPARE(env->option.PortName, std::string("USB"));
        QCOMPARE(env->option.Len, 32);
        QCOMPARE(env->option.Block, -3);
        QCOMPARE(env->option.Password, std::string("A0A1"));
        const std::string file = ReadFile(env->option.FileName);
        QVERIFY(file.rfind("[SysOption]\r\nMemberPortNo=9000\r\n", 0) == 0);
        QVERIFY(file.find("PortName=USB") != std::string::npos);
        QVERIFY(file.find("Len=32") != std::string::npos);
        QVERIFY(file.find("Block=-3") != std::string::npos);
        QVERIFY(file.find("Password=A0A1") != std::string::npos);
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, std::string("请重新启动程序,以启用设置的参数！"));
        QCOMPARE(shown[0].caption, std::string("提示"));
        // A successful save brings up one information box asking for a restart and closes the
        // dialog as accepted.
        QVERIFY(shown[0].icon == host::TMsgIcon::Information);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void badNumberChangesNothingAndStaysOpen_data()
    {
        QTest::addColumn<QString>("len");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("message");
        // Block is checked before sector length, so when both are bad only the block text is
        // reported. An empty field, or a value above the 32-bit signed range such as 2147483648,
        // gets the same message.
        QTest::newRow("bad sector") << "abc"
                                    << "8"
                                    << "'abc' is not a valid integer value";
        QTest::newRow("bad block") << "20"
                                   << "4x"
                                   << "'4x' is not a valid integer value";
        QTest::newRow("empty sector") << ""
                                      << "8"
                                      << "'' is not a valid integer value";
        QTest::newRow("both bad: block first") << "y"
                                               << "z"
                                               << "'z' is not a valid integer value";
        QTest::newRow("out of range") << "2147483648"
                                      << "1"
                                      << "'2147483648' is not a valid integer value";
    }
    void badNumberChangesNothingAndStaysOpen()
    {
        QFETCH(QString, len);
        QFETCH(QString, block);
        QFETCH(QString, message);
        env->option.Password = "A0A1A2A3A4A5";
        member::TOptionForm form(env->option, monitor);
        form.show();
        Combo(form)->setCurrentIndex(5);
        Edit(form, "LenEdit")->setText(len);
        Edit(form, "BlockEdit")->setText(block);
        Edit(form, "PwdEdit")->setText("000000000000");
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);

        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(shown[0].text), message);
        QVERIFY(shown[0].icon == host::TMsgIcon::Error);
        QVERIFY(form.isVisible());
        // Nothing is applied to the options, even the port and password fields that were valid.
        QCOMPARE(env->option.PortName, std::string("COM1"));
        QCOMPARE(env->option.Len, 16);
        QCOMPARE(env->option.Block, 4);
        QCOMPARE(env->option.Password, std::string("A0A1A2A3A4A5"));
        // Nothing is saved either, so the settings file still does not exist.
        QVERIFY(!FileExists(env->option.FileName));
        // The dialog stays open after the error, so it is closed here before the top-level window
        // check.
        form.close();
    }

    void failedSaveShowsTheWriteErrorAndKeepsWhatTheFileHolds()
    {
        const std::string content =
            "[DoorlockOption]\r\nPortName=COM2\r\nLen=16\r\nBlock=4\r\nPapyqewq=A5H3C5J5Q9B3\r\n";
        WriteFile(env->option.FileName, content);
        ::chmod(env->option.FileName.c_str(), 0444);
        env->option.Load();
        member::TOptionForm form(env->option, monitor);
        form.show();
        Combo(form)->setCurrentIndex(0);
        Edit(form, "LenEdit")->setText("20");
        Edit(form, "BlockEdit")->setText("8");
        Edit(form, "PwdEdit")->setText("000000000000");
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);

        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, "Unable to write to " + env->option.FileName);
        QVERIFY(shown[0].icon == host::TMsgIcon::Error);
        // The dialog closes even though the save failed, and only the write error is shown.
        QVERIFY(!form.isVisible());
        QCOMPARE(ReadFile(env->option.FileName), content);
        // The next card operation uses what the file holds.
        QCOMPARE(env->option.PortName, std::string("COM2"));
        QCOMPARE(env->option.Len, 16);
        QCOMPARE(env->option.Block, 4);
        QCOMPARE(env->option.Password, std::string("A0A1A2A3A4A5"));
    }

    // Cancel closes the dialog without applying or saving anything, so the typed 99 is lost.
    void cancelChangesNothing()
    {
        member::TOptionForm form(env->option, monitor);
        form.show();
        Edit(form, "LenEdit")->setText("99");
        QTest::mouseClick(Button(form, "CancelBtn"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        QCOMPARE(env->option.Len, 16);
        QVERIFY(shown.empty());
        QVERIFY(!FileExists(env->option.FileName));
    }

    void valuesAreAppliedUnderTheDeviceLock()
    {
        // Another thread holds the monitor for 300 ms and reads the sector length just before
        // letting go. The length it sees is 16, so the OK click, which comes well within that
        // time, could not apply its value until the lock was released.
        std::atomic<bool> locked{false};
        int lenSeenWhileLocked = 0;
        std::thread holder([&] {
            monitor.Use([&](member::TBaseMember *) {
                locked = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                lenSeenWhileLocked = env->option.Len;
            });
        });
        // The dialog is opened only once the lock is held, so the click is sure to wait for it.
        while (!locked)
            std::this_thread::yield();
        member::TOptionForm form(env->option, monitor);
        form.show();
        Edit(form, "LenEdit")->setText("20");
        QTest::mouseClick(Button(form, "OKBtn"), Qt::LeftButton);
        holder.join();
        QCOMPARE(lenSeenWhileLocked, 16);
        QCOMPARE(env->option.Len, 20);
    }

    void showOptionFormRunsTheDialogModally()
    {
        bool sawDialog = false;
        // The cancel click runs inside the modal loop that ShowOptionForm starts; it ends the
        // loop, and the check after the call shows no window was left behind.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<member::TOptionForm *>(QApplication::activeModalWidget());
            sawDialog = form != nullptr;
            if (form)
                QTest::mouseClick(form->findChild<QPushButton *>("CancelBtn"), Qt::LeftButton);
        });
        member::ShowOptionForm(env->option, monitor);
        QVERIFY(sawDialog);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

  private:
    static QComboBox *Combo(QWidget &form) { return form.findChild<QComboBox *>("PortNameCmb"); }
    static QLineEdit *Edit(QWidget &form, const char *name) { return form.findChild<QLineEdit *>(name); }
    static QPushButton *Button(QWidget &form, const char *name) { return form.findChild<QPushButton *>(name); }

    std::unique_ptr<TMemberEnvironment> env;
    // The monitor is built with no device; it only provides the lock that the dialog applies its
    // values under.
    host::TDeviceMonitor<member::TBaseMember> monitor;
    std::vector<host::TShownMessage> shown;
};

QTEST_MAIN(OptionFormTest)
#include "OptionFormTest.moc"
