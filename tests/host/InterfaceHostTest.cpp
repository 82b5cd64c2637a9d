// RunInterfaceHost from start to end: the showing ends when the window is closed with the
// password, or at once when the system sends SIGINT or SIGTERM, and the window is released.
// Without a display a listener that cannot start ends the showing with a failure, and a
// connection that outlasts the stop limit does not hold the end.

#include "forms/host/InterfaceHost.h"
#include "common/LogFileUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "forms/host/MainFormUnit.h"
#include "platform/Listener.h"
#include "platform/TerminationSignals.h"
#include "tests/common/FreePort.h"
#include "tests/host/GuiTestSupport.h"
#include "tests/platform/LoopbackClient.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <csignal>

using namespace host;
using namespace testing_support;

namespace {

// What the window looked like while it was shown.
struct TShowing {
    bool seen = false;
    bool visible = false;
    std::int32_t kind = 0;
    // True when a client could connect to the kind's port at the moment of noting.
    bool listening = false;
};

// Called from a zero-delay timer, so it runs once the host's event loop is going, with the window
// made and the listener started. It reads the globals MainForm and InterfaceKind that the host
// sets.
void Note(TShowing &showing, int port)
{
    showing.seen = MainForm != nullptr;
    showing.visible = MainForm && MainForm->isVisible();
    showing.kind = InterfaceKind;
    showing.listening = CanConnect(port);
}

// A handler that holds its connection's thread, like a device call that hangs, until released
// (60 s at most).
class THeldHandler : public TMessageHandler {
  public:
    explicit THeldHandler(std::atomic<int> &state) : state_(state) {}
    void HandleRequest(platform::TConnection &, const std::string &) override
    {
        state_ = 1;
        // 6000 rounds of 10 ms give the 60 s cap; the test setting state 2 ends the wait early.
        for (int i = 0; i < 6000 && state_ != 2; ++i)
            QThread::msleep(10);
        state_ = 3;
    }

  private:
    std::atomic<int> &state_; // 1 entered, 2 released, 3 ended
};

// Passing a null new action only queries, so this returns the installed handler without changing
// it, for a before-and-after comparison.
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
    // Records boxes instead of showing them; tests that need a real box reset it first.
    std::unique_ptr<TShownMessages> messages;
    std::unique_ptr<TLogFile> log;
    std::unique_ptr<TTestKinds> kinds;
    // The member card port, the kind most tests run.
    int port = 0;

  private slots:
    // Fresh settings for each test: the password "tovrel" and a free port for each of the two
    // kinds, so the listeners clash neither with each other nor with an earlier test.
    void init()
    {
        settings = std::make_unique<TSysOptionOnDisk>();
        settings->option.Password = "tovrel";
        port = settings->option.MemberPortNo = FreePort();
        settings->option.PolicePortNo = FreePort();
        messages = std::make_unique<TShownMessages>();
        log = std::make_unique<TLogFile>(settings->dir.File("test.LOG"));
        // The global LogFile points at this test's log until cleanup.
        LogFile = log.get();
        kinds = std::make_unique<TTestKinds>(*log, settings->option);
    }

    // Restores attendance and InterfaceKind, which some tests change, then releases the objects in
    // the reverse of init's order. The checks prove that the host released its window and left no
    // top-level widget behind.
    void cleanup()
    {
        DisarmModalAnswers();
        SetAttendance(TAttendance::ByDisplay);
        InterfaceKind = 0;
        kinds.reset();
        LogFile = nullptr;
        log.reset();
        messages.reset();
        settings.reset();
        QVERIFY(!MainForm);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void closingWithThePasswordEndsTheShowing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("member card") << int(ikMember);
        QTest::newRow("police") << int(ikPolice);
    }

    // The timer fires once the host loop runs. It notes the showing, arms the answer to the
    // password prompt that closing opens, then closes the window. Entering init's password lets
    // the close go through and RunInterfaceHost return 0.
    void closingWithThePasswordEndsTheShowing()
    {
        QFETCH(int, kind);
        // The police row listens on PolicePortNo, not on the member port.
        const int kindPort = kind == ikMember ? settings->option.MemberPortNo : settings->option.PolicePortNo;
        TShowing showing;
        QTimer::singleShot(0, [&] {
            Note(showing, kindPort);
            WhenModal<TCheckPasswordForm>([](TCheckPasswordForm *prompt) {
                Child<QLineEdit>(prompt, "edtPswd")->setText("tovrel");
                Child<QPushButton>(prompt, "btnOK")->click();
            });
            MainForm->close();
        });
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(kind), settings->option, *log, termination), 0);

        QVERIFY(showing.seen);
        QVERIFY(showing.visible);
        QCOMPARE(showing.kind, kind);
        QVERIFY(showing.listening);
        QVERIFY(!MainForm);
        // After return the listener has stopped, so the port refuses connections.
        QVERIFY(!CanConnect(kindPort));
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

    // Without the prompt, the signal is raised straight from the event loop. With the prompt,
    // ExitAction opens the password prompt and the signal comes from inside its modal exec(),
    // which must still end the host. Either way the result is 0, no box is shown, and the earlier
    // handler is back.
    void terminationSignalEndsWithoutThePassword()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, duringPrompt);
        const auto handlerBefore = HandlerOf(signalNumber);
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
            // Scoped so that TTerminationSignals ends before the check on the signal's handler.
            platform::TTerminationSignals termination;
            QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(ikMember), settings->option, *log, termination), 0);
        }

        QVERIFY(showing.seen);
        QVERIFY(showing.listening);
        QCOMPARE(prompts, duringPrompt ? 1 : 0);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
        // The handler that TTerminationSignals replaced must be in place again once it has ended.
        QVERIFY(HandlerOf(signalNumber) == handlerBefore);
    }

    void terminationSignalBeforeTheHostRuns_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    // The signal arrives after TTerminationSignals is made but before RunInterfaceHost runs. The
    // host must find it pending and return 0 without making the window or listening.
    void terminationSignalBeforeTheHostRuns()
    {
        QFETCH(int, signalNumber);
        bool windowMade = false;
        // The timer goes with the test: when no event loop ran here it must not fire in the next.
        const QObject timerContext;
        QTimer::singleShot(0, &timerContext, [&] { windowMade = MainForm != nullptr; });
        platform::TTerminationSignals termination;
        std::raise(signalNumber); // during the start-up, before the host runs
        QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(ikMember), settings->option, *log, termination), 0);

        // False whether the timer never ran or ran with no window.
        QVERIFY(!windowMade);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
    }

    // With no recorder and no attended display, the failing listener must not wait on a box. The
    // error goes to standard error behind the kind's title and into the log, and the result is 1.
    void listenerFailureWithoutADisplayEndsWithAFailure()
    {
        messages.reset(); // nobody answers: the tests run on the offscreen platform
        // Holds the member port, so the host's listener cannot bind it.
        TListeningSocket taker;
        settings->option.MemberPortNo = taker.Port();
        bool boxWaited = false;
        // Armed only to detect a box; boxWaited must stay false.
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            boxWaited = true;
            box->reject();
        });
        const TCapturedStderr stderrText;
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(ikMember), settings->option, *log, termination), 1);

        const QString error =
            QString("Could not listen on port %1: the port is already in use by another program.").arg(taker.Port());
        QVERIFY(!boxWaited);
        QVERIFY(!MainForm);
        QCOMPARE(stderrText.Lines().filter("Could not listen"), QStringList({"TovrelHalvex会员卡接口: " + error}));
        QCOMPARE(LogEntries(log->FileName()), QStringList({error}));
    }

    // With attendance Attended the error box is shown and waits. SIGTERM raised from inside its
    // exec() must end the host with 0, after exactly one logged listener error.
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
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(ikMember), settings->option, *log, termination), 0);

        QCOMPARE(boxes, 1);
        QVERIFY(!MainForm);
        QCOMPARE(LogEntries(log->FileName()).size(), 1);
        QVERIFY(LogEntries(log->FileName())[0].startsWith("Could not listen on port "));
        // The signal's exit() refuses the event loops still to come; an ended exec() clears that.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    void networkLimitsComeFromTheSettingsFile()
    {
        // Replaces Option.ini before RunInterfaceHost, which takes its [Network] limits from this
        // file.
        WriteFile(settings->option.FileName, "[Network]\r\nAllowedClients=127.0.0.2\r\nIdleTimeoutSeconds=soon\r\n");
        std::optional<std::string> received;
        QTimer::singleShot(0, [&] {
            TLoopbackClient outsider(port); // from 127.0.0.1
            // Waits up to 10 s for the host to close the connection.
            received = outsider.ReadToClose(std::chrono::seconds(10));
            std::raise(SIGTERM);
        });
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, kinds->Entry(ikMember), settings->option, *log, termination), 0);

        QCOMPARE(received, std::optional<std::string>("")); // closed without a reply
        QCOMPARE(LogEntries(log->FileName()),
                 QStringList({"[Network] IdleTimeoutSeconds: \"soon\" is not a number of seconds from 1 to 86400; "
                              "the idle timeout is off",
                              "Connection from 127.0.0.1 refused: not in [Network] AllowedClients"}));
    }

    // A handler that never returns must not keep RunInterfaceHost from returning. After the 5
    // second stop limit the connection is abandoned, and the failure is logged and written to
    // standard error. Once released, the handler ends and the abandoned count falls to 0.
    void connectionOutlastingTheStopLimitDoesNotHoldTheEnd()
    {
        messages.reset(); // nobody answers: the tests run on the offscreen platform
        std::atomic<int> handler{0};
        TInterfaceKind entry = kinds->Entry(ikMember);
        entry.CreateHandler = [&handler] { return std::make_unique<THeldHandler>(handler); };
        int client = -1;
        QTimer::singleShot(0, [&] {
            client = ConnectTo(port);
            ::send(client, "\0", 1, 0);
            // Waits up to 10 s for the handler to be entered, so that the stop meets a busy
            // connection.
            for (int i = 0; i < 1000 && handler != 1; ++i)
                QTest::qWait(10);
            std::raise(SIGTERM);
        });
        const TCapturedStderr stderrText;
        platform::TTerminationSignals termination;
        QCOMPARE(RunInterfaceHost(*qApp, entry, settings->option, *log, termination), 0);

        // Returned while the handler still holds its thread: the connection is abandoned.
        QCOMPARE(handler.load(), 1);
        QCOMPARE(platform::TListener::AbandonedConnectionCount(), size_t(1));
        const QString error =
            QString("Could not stop the listener on port %1: 1 connection is still being served after 5 seconds.")
                .arg(port);
        QCOMPARE(LogEntries(log->FileName()), QStringList({error}));
        QCOMPARE(stderrText.Lines().filter("Could not stop"), QStringList({"TovrelHalvex会员卡接口: " + error}));

        // Releasing the handler lets its thread end; QTRY_COMPARE polls until the listener no
        // longer counts the connection.
        handler = 2;
        QTRY_COMPARE(platform::TListener::AbandonedConnectionCount(), size_t(0));
        QCOMPARE(handler.load(), 3);
        ::close(client);
    }
};

// QTEST_MAIN makes the QApplication that RunInterfaceHost runs on, and runs init and cleanup
// around each private slot.
QTEST_MAIN(TInterfaceHostTest)
#include "InterfaceHostTest.moc"
