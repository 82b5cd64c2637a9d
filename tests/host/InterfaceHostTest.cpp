// RunInterfaceHost from start to end: the showing ends when the window is closed with the
// password, or at once when the system sends SIGINT or SIGTERM, and the window is released.

#include "host/InterfaceHost.h"
#include "host/CheckPasswordFormUnit.h"
#include "host/LogFileUnit.h"
#include "host/MainFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "tests/host/GuiTestSupport.h"

#include <QLineEdit>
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
    }

    void cleanup()
    {
        DisarmModalAnswers();
        InterfaceKind = 0;
        MemberDevice = nullptr;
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
        RunInterfaceHost(*qApp, deviceGiven ? &device : nullptr);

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
        RunInterfaceHost(*qApp, &device);

        QVERIFY(showing.seen);
        QVERIFY(showing.listening);
        QCOMPARE(prompts, duringPrompt ? 1 : 0);
        QVERIFY(!MainForm);
        QVERIFY(!CanConnect(port));
        QVERIFY(messages->all.empty());
        QVERIFY(HandlerOf(signalNumber) == handlerBefore);
    }
};

QTEST_MAIN(TInterfaceHostTest)
#include "InterfaceHostTest.moc"
