/*
 * Tests the door-lock test dialog under Qt Test: its fixed layout, the default check-in and
 * check-out times taken from the clock, what a write click sends to the fake device and keeps in
 * T_Room and T_IssueCardRecord, how it rejects times that do not read, the read, erase and other
 * device buttons, device errors, and the modal launcher. Each test gets a fresh TDoorlockWorld in
 * init. init also hooks every device call with a probe thread that tries to enter the monitor, and
 * collects message boxes instead of showing them. cleanup removes the hook, joins the probes
 * before the world goes (they use its monitor), then fails the test if any probe got in or a
 * top-level window is left.
 */
#include "forms/doorlock/DoorlockTestFormUnit.h"
#include "forms/host/MessageBoxes.h"
#include "tests/common/HeldMonitor.h"
#include "tests/doorlock/DoorlockWorld.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace testing_support;
using Rows = std::vector<std::vector<std::string>>;
using Entries = std::vector<std::string>;

class DoorlockTestFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function; it resets every piece of state a previous test could leave
    // behind.
    void init()
    {
        // A new world per test, so the database, log, settings and device script never carry over
        // between tests.
        world = std::make_unique<TDoorlockWorld>();
        // Starts true; a device call can only clear it, and once cleared it stays false for the
        // rest of the test.
        lockHeld = true;
        // Every device call must find the device's lock taken by the dialog: a probe that tries
        // to get in meanwhile must not.
        world->device.insideCall = [this] {
            // Held through a shared_ptr because the probe thread may get in only after this call
            // has returned, and the promise must still exist then.
            auto entered = std::make_shared<std::promise<void>>();
            std::future<void> probeIn = entered->get_future();
            // The probe is not joined here. It blocks until the dialog gives the lock back, so
            // joining inside the device call would never return; cleanup joins it.
            probes.emplace_back(
                [this, entered] { world->monitor.Use([&](doorlock::TBaseDoorlock *) { entered->set_value(); }); });
            // If the probe got in within 50 ms, the lock was free during the call and the future
            // is ready, so lockHeld becomes false. A timeout means the probe is still blocked,
            // which is the expected case.
            lockHeld = lockHeld && probeIn.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
        };
        shown.clear();
        // Messages are recorded in the order shown, so tests can check their count, text and icon
        // without a user closing a box.
        host::SetMessageBoxHook([this](const host::TShownMessage &message) { shown.push_back(message); });
    }
    // Runs after each test function, including one that failed part way.
    void cleanup()
    {
        // Removed first, because the hook captures this test object and must not fire once the
        // test is over.
        host::SetMessageBoxHook(nullptr);
        // Each probe ends once the dialog has released the monitor. The probes must finish before
        // world.reset, since they reach world->monitor.
        for (std::thread &probe : probes)
            probe.join();
        probes.clear();
        world.reset();
        // Checked only here, so a device call made with the lock free fails the test that made it.
        QVERIFY(lockHeld);
        // Every form lives on the stack of its test, so any window still open at this point was
        // left behind, for example a modal dialog that was never closed.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // Checks the dialog's title, its fixed size (equal minimum and maximum means it cannot be
    // resized), and each control by object name, geometry and text.
    void looksAsDesigned()
    {
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        QCOMPARE(form.windowTitle(), QString::fromUtf8("测试"));
        QCOMPARE(form.size(), QSize(599, 394));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        struct TControl {
            const char *name, *text;
            QRect place;
        };
        // Each entry gives an object name, the expected text property and the geometry relative to
        // the form.
        const TControl controls[] = {
            {"OpenPortBtn", "打开串口", {144, 24, 75, 25}},  {"beepBtn", "Beep", {280, 24, 75, 25}},
            {"ClosePortBtn", "关闭串口", {424, 24, 75, 25}}, {"RoomBuildingCodeTxt", "00", {160, 152, 71, 21}},
            {"RoomFloorCodeTxt", "01", {280, 152, 71, 21}},  {"RoomNoTxt", "01", {424, 152, 71, 21}},
            {"WriteCardBtn", "写卡", {424, 248, 75, 25}},    {"IsCopyCheckBox", "复制", {320, 256, 57, 17}},
            {"CardNoTxt", "", {160, 304, 121, 21}},          {"ReadCardBtn", "读卡", {320, 304, 75, 25}},
            {"EraseCardBtn", "销卡", {424, 304, 75, 25}},
        };
        for (const TControl &c : controls) {
            // QVERIFY2 reports the missing name and stops the test before the null widget would be
            // dereferenced.
            QWidget *widget = form.findChild<QWidget *>(c.name);
            QVERIFY2(widget, c.name);
            QCOMPARE(widget->geometry(), c.place);
            QCOMPARE(widget->property("text").toString(), QString::fromUtf8(c.text));
        }
        // The two time fields are checked for geometry only, because their text depends on the
        // clock (see timesFollowTheClock).
        QCOMPARE(form.findChild<QWidget *>("CheckInDateTimeTxt")->geometry(), QRect(160, 200, 121, 21));
        QCOMPARE(form.findChild<QWidget *>("CheckOutDateTimeTxt")->geometry(), QRect(336, 200, 121, 21));
        // The copy box starts unchecked, so a write is a new card unless the user ticks it.
        QVERIFY(!form.findChild<QCheckBox *>("IsCopyCheckBox")->isChecked());
        const std::tuple<const char *, const char *, QPoint> labels[] = {
            {"Label2", "楼号:", {104, 152}},     {"Label3", "楼层:", {248, 152}}, {"Label4", "房号:", {392, 152}},
            {"Label7", "起始时间：", {96, 200}}, {"Label8", "到", {304, 200}},    {"Label1", "卡号", {104, 312}}};
        // Labels are checked by text and position only, not by size.
        for (const auto &[name, text, at] : labels) {
            QLabel *label = form.findChild<QLabel *>(name);
            QVERIFY2(label, name);
            QCOMPARE(label->text(), QString::fromUtf8(text));
            QCOMPARE(label->pos(), at);
        }
    }

    // Each row gives a now and the two texts the form must show for it: check-in one hour earlier
    // and check-out two days later. Two rows cross a leap day and a year end.
    void timesFollowTheClock_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<QString>("checkOut");
        QTest::newRow("morning") << "2024-05-06 10:15:00"
                                 << "2024-05-06 09:15:00"
                                 << "2024-05-08 10:15:00";
        QTest::newRow("an hour back crosses a leap day") << "2024-03-01 00:30:59"
                                                         << "2024-02-29 23:30:59"
                                                         << "2024-03-03 00:30:59";
        QTest::newRow("two days on cross the year") << "2024-12-30 23:59:59"
                                                    << "2024-12-30 22:59:59"
                                                    << "2025-01-01 23:59:59";
    }
    // In the morning row, a now of 10:15:00 gives check-in 09:15:00 the same day and check-out
    // 10:15:00 two days on.
    void timesFollowTheClock()
    {
        QFETCH(QString, now);
        QFETCH(QString, checkIn);
        QFETCH(QString, checkOut);
        // This replaces the world's fixed clock for this test only. The world's destructor clears
        // the clock again in cleanup.
        const platform::TDateTime fixed = At(now.toStdString());
        platform::SetClock([fixed] { return fixed; });
        // The form is built after the clock is set, because it fills both fields when it is
        // constructed.
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        QCOMPARE(Edit(form, "CheckInDateTimeTxt")->text(), checkIn);
        QCOMPARE(Edit(form, "CheckOutDateTimeTxt")->text(), checkOut);
    }

    // Each row sets the native-database option, the copy box, the room's LastCheckInTime before
    // the click and whether the write succeeds. It then gives the start time expected on the card
    // and in the record, the room's time afterwards, and the log entries.
    void writeFollowsTheStartTimeRule_data()
    {
        QTest::addColumn<bool>("useNative");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("roomBefore"); // empty: no row
        QTest::addColumn<bool>("writeOk");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("roomAfter"); // empty: no row
        QTest::addColumn<QStringList>("log");
        // Now is 2024-05-06 10:15:00, DelayMinutes 10 and DelayMinutes2 30; typed 14:00:00 to 12:00:00 next day.
        QTest::newRow("off: the typed check-in, unmoved") << false << false << "" << true << "2024-05-06 14:00:00"
                                                          << "" << QStringList{};
        QTest::newRow("off, copy: the room is not touched")
            << false << true << "2024-05-01 12:00:00" << true << "2024-05-06 14:00:00"
            << "2024-05-01 12:00:00" << QStringList{};
        QTest::newRow("on, new card: Now less DelayMinutes, kept for the room")
            << true << false << "" << true << "2024-05-06 10:05:00"
            << "2024-05-06 10:05:00" << QStringList{QString::fromUtf8("新建房间000101")};
        QTest::newRow("on, failed new card: the room keeps its time")
            << true << false << "2024-05-01 12:00:00" << false << "2024-05-06 10:05:00"
            << "2024-05-01 12:00:00" << QStringList{};
        QTest::newRow("on, copy: the room's time unchanged")
            << true << true << "2024-05-01 12:00:00" << true << "2024-05-01 12:00:00"
            << "2024-05-01 12:00:00" << QStringList{};
        QTest::newRow("on, copy of a room without time: stored before a failed write")
            << true << true << "" << false << "2024-05-06 10:05:00"
            << "2024-05-06 10:05:00" << QStringList{QString::fromUtf8("新建房间000101")};
    }
    // Worked trace: with the option off, the typed 14:00:00 is written. With it on, a new card
    // gets 10:15:00 less 10 minutes, which is 10:05:00, and that time is kept for the room only if
    // the write succeeds. A copy uses the room's stored time. A copy of a room with no time first
    // stores 10:05:00 for the room, so it stays even when the write fails.
    void writeFollowsTheStartTimeRule()
    {
        QFETCH(bool, useNative);
        QFETCH(bool, copy);
        QFETCH(QString, roomBefore);
        QFETCH(bool, writeOk);
        QFETCH(QString, start);
        QFETCH(QString, roomAfter);
        QFETCH(QStringList, log);
        world->option.UseNativeDoorlockDb = useNative;
        world->option.SaveDoorlockRecord = true;
        world->option.DelayMinutes = 10;
        world->option.DelayMinutes2 = 30;
        // Scripts the device: whether WriteCard succeeds, and the card number it hands back (31,
        // which shows up in the record's CardNo).
        world->device.writeResult = writeOk;
        world->device.writeCardNo = 31;
        // The room key 000101 is the form's default building 00, floor 01 and room 01 joined
        // together.
        if (!roomBefore.isEmpty())
            world->Exec("insert into T_Room(RoomNo, LastCheckInTime) values('000101', '" + roomBefore.toStdString() +
                        "')");

        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        // The form is shown so that mouse clicks reach it.
        form.show();
        Edit(form, "CheckInDateTimeTxt")->setText("2024-05-06 14:00:00");
        Edit(form, "CheckOutDateTimeTxt")->setText("2024-05-07 12:00:00");
        form.findChild<QCheckBox *>("IsCopyCheckBox")->setChecked(copy);
        // A sentinel: the test later shows that the write does not replace this text with the
        // returned number 31.
        Edit(form, "CardNoTxt")->setText("untouched");
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);

        // Exactly one write. RegisterId is empty and GuestName is "Test" in every row, and each
        // start and end time is passed twice with the same value.
        const auto writes = world->device.Writes();
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(writes[0].RegisterId, std::string());
        QCOMPARE(writes[0].BuildingCode, std::string("00"));
        QCOMPARE(writes[0].FloorCode, std::string("01"));
        QCOMPARE(writes[0].RoomNo, std::string("01"));
        QCOMPARE(writes[0].GuestName, std::string("Test"));
        // Stamp prints milliseconds, so ".000" shows the start time carries no fraction of a
        // second.
        QCOMPARE(Stamp(writes[0].StartTime), start.toStdString() + ".000");
        QCOMPARE(writes[0].StartTime2, writes[0].StartTime);
        QCOMPARE(Stamp(writes[0].EndTime), std::string("2024-05-07 12:00:00.000"));
        QCOMPARE(writes[0].EndTime2, writes[0].EndTime);
        QCOMPARE(writes[0].IsCopy, copy);
        // The form passes zero as the incoming card number.
        QCOMPARE(writes[0].CardNoIn, std::int64_t{0});

        QCOMPARE(world->Rows("select RoomNo, LastCheckInTime from T_Room"),
                 (roomAfter.isEmpty() ? Rows{} : Rows{{"000101", roomAfter.toStdString()}}));
        // Every row expects one record, failed writes included. It holds the returned card number
        // 31, card type 1, the start used, the typed check-in and check-out, and OpratingTime
        // equal to the fixed now, 10:15:00.
        QCOMPARE(world->Rows("select RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, CheckInTime, "
                             "CheckOutTime, IsCopy, GuestName, OpratingTime from T_IssueCardRecord"),
                 (Rows{{"", "31", "000101", "1", start.toStdString(), "2024-05-06 14:00:00", "2024-05-07 12:00:00",
                        copy ? "1" : "0", "Test", "2024-05-06 10:15:00"}}));
        // Nothing is shown or logged by the dialog itself; only the store's own lines.
        QVERIFY(shown.empty());
        QCOMPARE(Edit(form, "CardNoTxt")->text(), QString("untouched"));
        Entries expectedLog;
        for (const QString &line : log)
            expectedLog.push_back(line.toStdString());
        // The only expected entries are the store's line for creating room 000101, in the two rows
        // where a room row is newly stored.
        QCOMPARE(world->LogEntries(), expectedLog);
    }

    // The room key is the building, floor and room texts joined with nothing between them. An
    // empty floor adds nothing, and the quote in "A'" is kept as typed. Ordering by Id gives the
    // rows in creation order: first the default room, then A'1203.
    void roomKeyJoinsTheThreeTexts()
    {
        world->option.UseNativeDoorlockDb = true;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);
        Edit(form, "RoomBuildingCodeTxt")->setText("A'");
        Edit(form, "RoomFloorCodeTxt")->setText("");
        Edit(form, "RoomNoTxt")->setText("1203");
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);
        QCOMPARE(world->Rows("select RoomNo from T_Room order by Id"), (Rows{{"000101"}, {"A'1203"}}));
        QVERIFY(world->Rows("select * from T_IssueCardRecord").empty()); // SaveDoorlockRecord is off
    }

    // Texts the form must refuse. They cover an empty field, an impossible day, slashes, a date or
    // a time alone, a two-digit year, hours without minutes, and a fraction of a second.
    void aTimeThatDoesNotReadShowsTheErrorAndWritesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("check-in emptied") << "CheckInDateTimeTxt"
                                          << "";
        QTest::newRow("check-in no such day") << "CheckInDateTimeTxt"
                                              << "2024-02-30 10:00:00";
        QTest::newRow("check-in slashes") << "CheckInDateTimeTxt"
                                          << "2024/05/06 10:00:00";
        QTest::newRow("check-out emptied") << "CheckOutDateTimeTxt"
                                           << "";
        QTest::newRow("check-out words") << "CheckOutDateTimeTxt"
                                         << "tomorrow";
        QTest::newRow("check-in date alone") << "CheckInDateTimeTxt"
                                             << "2024-05-06";
        QTest::newRow("check-in time alone") << "CheckInDateTimeTxt"
                                             << "10:00:00";
        QTest::newRow("check-in two-digit year") << "CheckInDateTimeTxt"
                                                 << "24-05-06 10:00:00";
        QTest::newRow("check-out hours alone") << "CheckOutDateTimeTxt"
                                               << "2024-05-08 10";
        QTest::newRow("check-out fraction of a second") << "CheckOutDateTimeTxt"
                                                        << "2024-05-08 10:00:00.500";
    }
    // The copy box is ticked and both options are on. With no room row, a copy would store the
    // room before writing the card, so an empty T_Room shows the time check runs before any store
    // step.
    void aTimeThatDoesNotReadShowsTheErrorAndWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        world->option.UseNativeDoorlockDb = true;
        world->option.SaveDoorlockRecord = true;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        form.findChild<QCheckBox *>("IsCopyCheckBox")->setChecked(true);
        Edit(form, field.toUtf8().constData())->setText(text);
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);

        // Exactly one error box, quoting the rejected text. The form stays open, and the device,
        // both tables and the log stay untouched.
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, "'" + text.toStdString() + "' is not a valid date and time");
        QCOMPARE(shown[0].icon, host::TMsgIcon::Error);
        QVERIFY(form.isVisible());
        QVERIFY(world->device.Calls().empty());
        QVERIFY(world->Rows("select * from T_Room").empty());
        QVERIFY(world->Rows("select * from T_IssueCardRecord").empty());
        QCOMPARE(world->LogEntries(), Entries{});
    }

    // The number the device leaves is shown whether or not the read succeeds. The rows include a
    // value above 32 bits, zero and a negative number.
    void readShowsTheNumberWhateverTheResult_data()
    {
        QTest::addColumn<bool>("result");
        QTest::addColumn<qlonglong>("left");
        QTest::addColumn<QString>("shownNumber");
        QTest::newRow("read") << true << 123456789012LL << "123456789012";
        QTest::newRow("failed, number left") << false << 99LL << "99";
        QTest::newRow("failed, nothing left") << false << 0LL << "0";
        QTest::newRow("negative") << true << -7LL << "-7";
    }
    void readShowsTheNumberWhateverTheResult()
    {
        QFETCH(bool, result);
        QFETCH(qlonglong, left);
        QFETCH(QString, shownNumber);
        world->device.readResult = result;
        world->device.readCardNo = left;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        // "old" is replaced in every row, even when the read fails.
        Edit(form, "CardNoTxt")->setText("old");
        QTest::mouseClick(Button(form, "ReadCardBtn"), Qt::LeftButton);
        QCOMPARE(world->device.Calls(), std::vector<std::string>{"ReadCard"});
        QCOMPARE(Edit(form, "CardNoTxt")->text(), shownNumber);
        QVERIFY(shown.empty());
    }

    void theOtherButtonsCallTheDevice()
    {
        // Even a failed erase shows no message.
        world->device.eraseResult = false;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        for (const char *button : {"OpenPortBtn", "beepBtn", "ClosePortBtn", "EraseCardBtn"})
            QTest::mouseClick(Button(form, button), Qt::LeftButton);
        // Each button makes exactly one device call, in click order.
        QCOMPARE(world->device.Calls(), (std::vector<std::string>{"OpenDevice", "Beep", "CloseDevice", "EraseCard"}));
        QVERIFY(shown.empty());
        QCOMPARE(world->LogEntries(), Entries{});
    }

    // throwOnCall makes every device call throw "encoder not answering". Write and read each show
    // that text once. The unchanged "old" shows the read stopped before setting the field. The
    // empty tables show that no store step after the failing write ran.
    void aDeviceErrorIsShownAndTheStepsAfterItDoNotRun()
    {
        world->option.UseNativeDoorlockDb = true;
        world->option.SaveDoorlockRecord = true;
        world->device.throwOnCall = true;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        Edit(form, "CardNoTxt")->setText("old");
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);
        QTest::mouseClick(Button(form, "ReadCardBtn"), Qt::LeftButton);
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[0].text, std::string("encoder not answering"));
        QCOMPARE(shown[1].text, std::string("encoder not answering"));
        QVERIFY(form.isVisible());
        QCOMPARE(Edit(form, "CardNoTxt")->text(), QString("old"));
        QVERIFY(world->Rows("select * from T_Room").empty());
        QVERIFY(world->Rows("select * from T_IssueCardRecord").empty());

        // If the monitor had stayed locked after the exception, this click would block.
        world->device.throwOnCall = false;
        QTest::mouseClick(Button(form, "beepBtn"), Qt::LeftButton); // the lock was given back
        QCOMPARE(world->device.Calls().back(), std::string("Beep"));
    }

    // A copy of a room without time reads and stores the room before the card is written: those
    // store steps, too, wait while another operation holds the device.
    void writeWaitsForTheDeviceBeforeTouchingTheStore()
    {
        world->option.UseNativeDoorlockDb = true;
        world->option.SaveDoorlockRecord = true;
        doorlock::TDoorlockTestForm form(world->option, &world->store, world->monitor);
        form.show();
        form.findChild<QCheckBox *>("IsCopyCheckBox")->setChecked(true);

        // The monitor is taken before the click, so the dialog's write must wait for it.
        THeldMonitor<doorlock::TBaseDoorlock> held(world->monitor);
        Rows roomsWhileHeld, recordsWhileHeld;
        std::size_t callsWhileHeld = 0;
        // After 150 ms, the other thread takes a snapshot of both tables and of the device calls
        // while the monitor is still held, then releases it. That release lets the click go on.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            roomsWhileHeld = world->Rows("select * from T_Room");
            recordsWhileHeld = world->Rows("select * from T_IssueCardRecord");
            callsWhileHeld = world->device.Calls().size();
            held.Release();
        });
        QTest::mouseClick(Button(form, "WriteCardBtn"), Qt::LeftButton);
        // The click returns only after the release, so the snapshots are complete before join.
        other.join();

        QVERIFY(roomsWhileHeld.empty());
        QVERIFY(recordsWhileHeld.empty());
        QCOMPARE(callsWhileHeld, std::size_t{0});
        // The stored time equals the world's fixed now, 10:15:00, with the options' default
        // DelayMinutes.
        QCOMPARE(world->Rows("select RoomNo, LastCheckInTime from T_Room"), (Rows{{"000101", "2024-05-06 10:15:00"}}));
        QCOMPARE(world->Rows("select count(*) from T_IssueCardRecord"), (Rows{{"1"}}));
        QCOMPARE(world->device.Calls(), std::vector<std::string>{"WriteCard"});
    }

    void showDoorlockTestDialogRunsItModallyWithoutOwner()
    {
        bool sawDialog = false;
        // A zero timer fires once the modal dialog's event loop is running. The reject lets
        // ShowDoorlockTestDialog return; without it the test would hang. sawDialog stays false if
        // no modal widget of this type is active.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<doorlock::TDoorlockTestForm *>(QApplication::activeModalWidget());
            sawDialog = form && form->parentWidget() == nullptr && form->windowTitle() == QString::fromUtf8("测试");
            if (form)
                form->reject();
        });
        doorlock::ShowDoorlockTestDialog(world->option, &world->store, world->monitor);
        QVERIFY(sawDialog);
    }

  private:
    // Edit and Button return null when no child of that type has the name.
    static QLineEdit *Edit(QWidget &form, const char *name) { return form.findChild<QLineEdit *>(name); }
    static QPushButton *Button(QWidget &form, const char *name) { return form.findChild<QPushButton *>(name); }

    std::unique_ptr<TDoorlockWorld> world;
    // Set back to true by init. Only the device-call hook can clear it, and cleanup checks it.
    std::atomic<bool> lockHeld{true};
    std::vector<std::thread> probes; // wait for the dialog's calls to end, joined at cleanup
    // The message boxes shown during the current test, in order. init clears the list.
    std::vector<host::TShownMessage> shown;
};

// QTEST_MAIN provides main with a QApplication. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(DoorlockTestFormTest)
#include "DoorlockTestFormTest.moc"
