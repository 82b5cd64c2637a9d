// RunInterfaceHost from start to end: the showing ends when the window is closed with the
// password, or at once when the system sends SIGINT or SIGTERM, and the window is released.
// Without a display a listener that cannot start ends the showing with a failure.

#include "host/InterfaceHost.h"
#include "host/CheckPasswordFormUnit.h"
#include "host/DeviceMonitor.h"
#include "host/LogFileUnit.h"
#include "host/MainFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "platform/TerminationSignals.h"
#include "tests/host/GuiTestSupport.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <csignal>

using namespace host;
using namespace testing_support;

namespace {

// What the window looked like while it was shown.
struct TShowing {
    bool seen = false;
    bool visible = false;
    std::int32_t kind = 0;
    member::TBaseMember *device = nullptr;
    bool listening = false;
};

void Note(TShowing &showing, int port)
{
    showing.seen = MainForm != nullptr;
    showing.visible = MainForm && MainForm->isVisible();
    showing.kind = InterfaceKind;
    showing.device = MemberDevice;
    showing.listening = CanConnect(port);
}

void (*HandlerOf(int signalNumber))(int)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

class TInterfaceHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSysOptionOnDisk> settings;
    std::unique_ptr<TShownMessages> messages;
    std::unique_ptr<TLogFile> log;
    TDeviceMonitor<member::TBaseMember> memberSlot;
    int port = 0;

  private slots:
    void init()
    {
        settings = std::make_unique<TSysOptionOnDisk>();
        settings->option.Password = "tovrel";
        port = settings->option.MemberPortNo = FreePort();
        messages = std::make_unique<TShownMessages>();
        log = std::make_unique<TLogFile>(settings->dir.File("test.LOG"));
        LogFile = log.get();
        MemberMonitor = &memberSlot;
    }

    void cleanup()
    {
        DisarmModalAnswers();
        SetAttendance(TAttendance::ByDisplay);
        InterfaceKind = 0;
        MemberDevice = nullptr;
        MemberMonitor = nullptr;
        LogFile = nullptr;
        log.reset();
        messages.reset();
        settings.reset();
        QVERIFY(!MainForm);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void closingWithThePasswordEndsTheShowing_data()
    {
        QTest::addColumn<bool>("deviceGiven");
        QTest::newRow("device given") << true;
        QTest::newRow("no device: the slot keeps its value") << false;
    }

    void closingWithThePasswordEndsTheShowing()
    {
        QFETCH(bool, deviceGiven);
        member::TBaseMember device, earlier;
        MemberDevice = &earlier;
        TShowing showing;
        QTimer::singleShot(0, [&] {
            Note(showing, port);
            WhenModal<TCheckPasswordForm>([](TCheckPasswordForm *prompt) {
                Child<QLineEdit>(prompt, "edtPswd")->setText("tovrel");
                Child<QPushButton>(prompt, "btnOK")->click();
            });
            MainForm->close();
        });
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, deviceGiven ? &device : nullptr, termination), 0);

        QVERIFY(showing.seen);
        QVERIFY(showing.visible);
        QCOMPARE(showing.kind, ikMember);
        QCOMPARE(showing.device, deviceGiven ? &device : &earlier);
        QVERIFY(showing.listening);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
    }

    void terminationSignalEndsWithoutThePassword_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("duringPrompt");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM while the password prompt is open") << SIGTERM << true;
    }

    void terminationSignalEndsWithoutThePassword()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, duringPrompt);
        const auto handlerBefore = HandlerOf(signalNumber);
        member::TBaseMember device;
        TShowing showing;
        int prompts = 0;
        QTimer::singleShot(0, [&] {
            Note(showing, port);
            if (!duringPrompt) {
                std::raise(signalNumber);
                return;
            }
            WhenModal<TCheckPasswordForm>([&](TCheckPasswordForm *) {
                ++prompts;
                std::raise(signalNumber);
            });
            Child<QAction>(MainForm, "ExitAction")->trigger();
        });
        {
            platform::TTerminationSignals termination;
            QCOMPARE(RunInterfaceHost(*qApp, &device, termination), 0);
        }

        QVERIFY(showing.seen);
        QVERIFY(showing.listening);
        QCOMPARE(prompts, duringPrompt ? 1 : 0);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
        QVERIFY(HandlerOf(signalNumber) == handlerBefore);
    }

    void terminationSignalBeforeTheHostRuns_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void terminationSignalBeforeTheHostRuns()
    {
        QFETCH(int, signalNumber);
        member::TBaseMember device;
        bool windowMade = false;
        QTimer::singleShot(0, [&] { windowMade = MainForm != nullptr; });
        platform::TTerminationSignals termination;
        std::raise(signalNumber); // during the start-up, before the host runs
        QCOMPARE(RunInterfaceHost(*qApp, &device, termination), 0);

        QVERIFY(!windowMade);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
    }

    void listenerFailureWithoutADisplayEndsWithAFailure()
    {
        messages.reset(); // nobody answers: the tests run on the offscreen platform
        TListeningSocket taker;
        settings->option.MemberPortNo = taker.Port();
        bool boxWaited = false;
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            boxWaited = true;
            box->reject();
        });
        member::TBaseMember device;
        const TCapturedStderr stderrText;
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, &device, termination), 1);

        const QString error =
            QString("Could not listen on port %1: the port is already in use by another program.").arg(taker.Port());
        QVERIFY(!boxWaited);
        QVERIFY(!MainForm);
        QCOMPARE(stderrText.Lines().filter("Could not listen"), QStringList({"TovrelHalvex会员卡接口: " + error}));
        QCOMPARE(LogEntries(log->FileName()), QStringList({error}));
    }

    void terminationSignalWhileTheListenerErrorBoxIsOpen()
    {
        messages.reset();
        SetAttendance(TAttendance::Attended); // as with a display: the box waits for a person
        TListeningSocket taker;
        settings->option.MemberPortNo = taker.Port();
        int boxes = 0;
        WhenModal<QMessageBox>([&](QMessageBox *) {
            ++boxes;
            std::raise(SIGTERM);
        });
        member::TBaseMember device;
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, &device, termination), 0);

        QCOMPARE(boxes, 1);
        QVERIFY(!MainForm);
        QCOMPARE(LogEntries(log->FileName()).size(), 1);
        QVERIFY(LogEntries(log->FileName())[0].startsWith("Could not listen on port "));
        // The signal's exit() refuses the event loops still to come; an ended exec() clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
};

QTEST_MAIN(TInterfaceHostTest)
#include "InterfaceHostTest.moc"
