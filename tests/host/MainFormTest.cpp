// The main window with its real listener on loopback ports: title, status lines, closing with
// the administrator password, the actions and their failures.

#include "common/LogFileUnit.h"
#include "common/NetworkOptionUnit.h"
#include "forms/host/AboutFormUnit.h"
#include "forms/host/ChangePasswordFormUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "forms/host/MainFormUnit.h"
#include "host/InterfaceServer.h"
#include "member/BaseMemberUnit.h"
#include "platform/DateTime.h"
#include "platform/Listener.h"
#include "police/BasePoliceUnit.h"
#include "tests/common/FakeDoorlock.h"
#include "tests/common/FakePolice.h"
#include "tests/common/FreePort.h"
#include "tests/host/GuiTestSupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace host;
using namespace testing_support;

namespace {

// Added to the memo below the kind's start line when the window is released and its listener
// stops.
const QString kStopLine = QStringLiteral("接口监听服务器已经停止。");

// Counts option dialog requests and, when told to, throws after counting so the window's error
// report can be checked.
class TFakeMember : public member::TBaseMember {
  public:
    void ShowOptionDialog() override
    {
        ++optionDialogs;
        if (failOptions)
            throw std::runtime_error("reader settings failed");
    }
    int optionDialogs = 0;
    bool failOptions = false;
};

// A handler that holds its connection's thread, like a device call that hangs, until the gate
// opens (30 s at most).
struct TGate {
    // Setting the flag under the mutex before notifying means a handler that checks the predicate
    // cannot miss the opening.
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }

    // Atomic because the test thread polls it without the mutex while a connection thread sets it.
    std::atomic<bool> entered{false};
    bool open = false;
    std::mutex mutex;
    std::condition_variable opened;
};

class THeldHandler : public TMessageHandler {
  public:
    explicit THeldHandler(std::shared_ptr<TGate> gate) : gate_(std::move(gate)) {}
    // Sets entered before waiting so the test knows the connection thread is held. The request
    // text is ignored.
    void HandleRequest(platform::TConnection &, const std::string &) override
    {
        std::unique_lock lock(gate_->mutex);
        gate_->entered = true;
        gate_->opened.wait_for(lock, std::chrono::seconds(30), [this] { return gate_->open; });
    }

  private:
    std::shared_ptr<TGate> gate_;
};

// The main window of a kind with the kind's server, made and released in RunInterfaceHost's order.
struct TWindow {
    // Members are built in declaration order, so kind must come before server and server before
    // form. The form is released first, then the server.
    TWindow(TInterfaceKind entry, const TSysOption &settings, TLogFile &log)
        : kind(std::move(entry)), server(kind, settings, TNetworkOption{}, log),
          form(std::make_unique<TMainForm>(kind, server))
    {
    }

    const TInterfaceKind kind;
    TInterfaceServer server;
    // Held by pointer so a test can move the form out and release it while the server still
    // exists.
    std::unique_ptr<TMainForm> form;
};

QString Memo(const TMainForm &form)
{
    return Child<QPlainTextEdit>(&form, "InfoMemo")->toPlainText();
}

// Releases the window and answers what its memo last changed to while it was being released;
// empty when nothing was added.
QString MemoTextAtRelease(std::unique_ptr<TMainForm> form)
{
    // The lambda refers to the local lastText; every signal it can receive fires inside
    // form.reset() below, while that local still exists.
    auto *memo = Child<QPlainTextEdit>(form.get(), "InfoMemo");
    QString lastText;
    // Each change overwrites the copy, so only the final text is kept; with no change it stays
    // empty.
    QObject::connect(memo, &QPlainTextEdit::textChanged, [memo, &lastText] { lastText = memo->toPlainText(); });
    form.reset();
    return lastText;
}

void Trigger(TMainForm &form, const char *action)
{
    Child<QAction>(&form, action)->trigger();
}

// Answers the password prompt with the entries in turn; cancels it when it is still open after
// the last. Counts the prompts it saw.
void AnswerPrompt(const QStringList &entries, int *prompts = nullptr)
{
    // Set up before the action is triggered, because the prompt is modal and blocks the trigger
    // call until it closes.
    WhenModal<TCheckPasswordForm>([entries, prompts](TCheckPasswordForm *prompt) {
        if (prompts)
            ++*prompts;
        for (const QString &entry : entries) {
            Child<QLineEdit>(prompt, "edtPswd")->setText(entry);
            // The correct entry closes the prompt. A wrong one shows an error and leaves the same
            // prompt open for the next entry.
            Child<QPushButton>(prompt, "btnOK")->click();
        }
        // Still open after the last entry means none was accepted, so cancel it to end the modal
        // loop.
        if (prompt->isVisible())
            Child<QPushButton>(prompt, "btnCancel")->click();
    });
}

} // namespace

class TMainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSysOptionOnDisk> settings;
    std::unique_ptr<TShownMessages> messages;
    std::unique_ptr<TLogFile> log;
    TFakeMember member;
    std::unique_ptr<TFakeDoorlock> doorlock;
    TFakePolice police;
    std::int32_t served = 0;
    std::unique_ptr<TTestKinds> kinds;

    // The window serves the kind; the kind's device slot holds its fake device when filled.
    void PutDevices(std::int32_t kind, bool filled)
    {
        // Only the served kind's slot gets its fake; the other two are null. PutDevices(ikPolice,
        // false) leaves all three null.
        served = kind;
        kinds = std::make_unique<TTestKinds>(*log, settings->option, filled && kind == ikMember ? &member : nullptr,
                                             filled && kind == ikDoorlock ? doorlock.get() : nullptr,
                                             filled && kind == ikPolice ? &police : nullptr);
    }

    std::unique_ptr<TWindow> Window()
    {
        // Entry throws std::out_of_range for a number that names no kind.
        return std::make_unique<TWindow>(kinds->Entry(served), settings->option, *log);
    }

    int DoorlockOptionDialogs() const
    {
        const std::vector<std::string> calls = doorlock->Calls();
        // The fake door lock records calls by name, so its dialog count is how often that name
        // appears.
        return int(std::count(calls.begin(), calls.end(), "ShowOptionDialog"));
    }

    int PortOf(std::int32_t kind) const
    {
        const TSysOption &o = settings->option;
        // Any kind other than door lock or police maps to the member card port.
        return kind == ikDoorlock ? o.DoorlockPortNo : kind == ikPolice ? o.PolicePortNo : o.MemberPortNo;
    }

  private slots:
    void init()
    {
        settings = std::make_unique<TSysOptionOnDisk>();
        settings->option.Password = "tovrel";
        // Ports are picked fresh for each test so a listener from an earlier test cannot collide.
        settings->option.DoorlockPortNo = FreePort();
        settings->option.PolicePortNo = FreePort();
        settings->option.MemberPortNo = FreePort();
        messages = std::make_unique<TShownMessages>();
        log = std::make_unique<TLogFile>(settings->dir.File("test.LOG"));
        // Code writing through the global LogFile ends up in this test's file; cleanup clears the
        // global before the log goes.
        LogFile = log.get();
        // The member fake is reset by assignment, the police fake field by field, and the door
        // lock is made anew.
        member = {};
        doorlock = std::make_unique<TFakeDoorlock>();
        police.optionDialogs = 0;
        police.fail = false;
        police.guest = nullptr;
        // By default the window serves the member card kind with its device present.
        PutDevices(ikMember, true);
    }

    void cleanup()
    {
        // Prepared modal answers are dropped first so none fires in a later test. kinds refers to
        // the log, so it is released before it.
        DisarmModalAnswers();
        kinds.reset();
        LogFile = nullptr;
        log.reset();
        messages.reset();
        settings.reset();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void titleStartLineAndListenerPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startLine");
        QTest::newRow("door lock") << int(ikDoorlock) << "TovrelHalvex门锁接口"
                                   << "门锁接口监听服务器已经启动...";
        QTest::newRow("police") << int(ikPolice) << "TovrelHalvex公安接口"
                                << "公安接口监听服务器已经启动...";
        QTest::newRow("member card") << int(ikMember) << "TovrelHalvex会员卡接口"
                                     << "会员卡接口监听服务器已经启动...";
    }

    void titleStartLineAndListenerPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, startLine);
        PutDevices(kind, true);
        // Set to other formats first, to show that creating the window overwrites them with the
        // ones checked below.
        platform::FormatSettings() = {"d/m/yyyy", "dddd d mmmm", "h:nn", "h:nn:ss AM/PM", '/', '.'};

        const auto window = Window();
        auto &form = window->form;
        QCOMPARE(form->windowTitle(), title);
        // The window also sets the application's display name to the kind's title.
        QCOMPARE(QApplication::applicationDisplayName(), title);
        QCOMPARE(Memo(*form), startLine);
        QVERIFY(messages->all.empty());
        // The listener is already accepting connections once the window exists.
        QVERIFY(CanConnect(PortOf(kind)));

        const platform::TFormatSettings &formats = platform::FormatSettings();
        QCOMPARE(formats.ShortDateFormat, "yyyy-MM-dd");
        QCOMPARE(formats.LongDateFormat, "yyyy-MM-dd");
        QCOMPARE(formats.ShortTimeFormat, "hh:mm:ss");
        QCOMPARE(formats.LongTimeFormat, "hh:mm:ss");
        QCOMPARE(formats.DateSeparator, '-');
        QCOMPARE(formats.TimeSeparator, ':');

        // Releasing the window stops the listener and adds the stop line.
        const QString lastText = MemoTextAtRelease(std::move(form));
        // The memo's lines are joined with a newline: the start line, then the stop line added by
        // the release.
        QCOMPARE(lastText, startLine + "\n" + kStopLine);
        QVERIFY(messages->all.empty());
        // After the release nothing listens on the kind's port.
        QVERIFY(!CanConnect(PortOf(kind)));
    }

    void menusAndToolbar()
    {
        const auto window = Window();
        TMainForm &form = *window->form;
        QStringList menus;
        for (QAction *menu : Child<QMenuBar>(&form, "MainMenu")->actions()) {
            QStringList items;
            for (QAction *item : menu->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            menus << menu->text() + ": " + items.join(" | ");
        }
        QCOMPARE(menus, QStringList({"文件(&F): 退出(&X)", "工具(&T): 选项(&O)... | 测试(&T) | - | 更改管理员密码(&C)",
                                     "帮助(&H): 关于(&A)..."}));
        QStringList buttons;
        for (QAction *action : Child<QToolBar>(&form, "ToolBar")->actions())
            buttons << action->objectName();
        QCOMPARE(buttons, QStringList({"OptionAction", "ChangePasswordAction", "ToolButton1", "AboutAction",
                                       "ToolButton2", "ExitAction"}));
        // Every one of the four named actions carries an icon.
        for (const char *action : {"OptionAction", "ChangePasswordAction", "AboutAction", "ExitAction"})
            QVERIFY2(!Child<QAction>(&form, action)->icon().isNull(), action);
    }

    void closingNeedsThePassword_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("closes");
        QTest::newRow("exit, prompt cancelled") << "exit" << QStringList() << false;
        // A different letter case is rejected, so the check is case-sensitive.
        QTest::newRow("close box, wrong password, cancelled") << "close" << QStringList({"Tovrel"}) << false;
        QTest::newRow("exit, password") << "exit" << QStringList({"tovrel"}) << true;
        // The entry with surrounding spaces is accepted, so the entry is trimmed before it is
        // compared.
        QTest::newRow("close box, wrong then right") << "close" << QStringList({"x", " tovrel "}) << true;
    }

    void closingNeedsThePassword()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, entries);
        QFETCH(bool, closes);
        const auto window = Window();
        TMainForm &form = *window->form;
        form.show();
        QSignalSpy closed(&form, &TMainForm::Closed);
        int prompts = 0;
        AnswerPrompt(entries, &prompts);
        if (how == "exit")
            Trigger(form, "ExitAction");
        else
            form.close();

        // A wrong entry keeps the same prompt open rather than opening a new one, so every case
        // sees exactly one prompt.
        QCOMPARE(prompts, 1);
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(closed.count(), closes ? 1 : 0);
        // One error message exactly when the first entry was wrong, whether or not a later entry
        // closed the window.
        const bool wrongFirst = !entries.isEmpty() && entries.first() != "tovrel";
        QCOMPARE(messages->all.size(), size_t(wrongFirst ? 1 : 0));
        if (wrongFirst)
            QCOMPARE(messages->all[0].text, "密码错误 ！");
        QVERIFY(CanConnect(settings->option.MemberPortNo)); // the release stops the listener, not the close
    }

    void portThatCannotBeListenedOn_data()
    {
        QTest::addColumn<int>("port");
        // -1 marks the case that uses a port already held by taker.
        QTest::newRow("taken by another program") << -1;
        QTest::newRow("zero") << 0;
        QTest::newRow("above 65535") << 65536;
    }

    void portThatCannotBeListenedOn()
    {
        QFETCH(int, port);
        TListeningSocket taker;
        settings->option.MemberPortNo = port < 0 ? taker.Port() : port;
        {
            const auto window = Window();
            TMainForm &form = *window->form;
            form.show();
            QVERIFY(form.isVisible());
            QCOMPARE(form.windowTitle(), QString("TovrelHalvex会员卡接口"));
            QCOMPARE(Memo(form), QString("会员卡接口监听服务器已经启动..."));
            // A single error box, titled with the window title, reports the failed start, and the
            // window still opens and shows its start line.
            QCOMPARE(messages->all.size(), size_t(1));
            QVERIFY(!messages->all[0].text.empty());
            QCOMPARE(messages->all[0].caption, "TovrelHalvex会员卡接口");
            QVERIFY(messages->all[0].icon == TMsgIcon::Error);
            // The same error text is the log's only entry.
            QCOMPARE(LogEntries(log->FileName()), QStringList({QString::fromStdString(messages->all[0].text)}));
        }
        QCOMPARE(messages->all.size(), size_t(1)); // nothing ran, so stopping fails in nothing
        QCOMPARE(LogEntries(log->FileName()).size(), 1);
    }

    void releaseWithAConnectionStillBusyShowsTheErrorAndNoStopLine()
    {
        auto gate = std::make_shared<TGate>();
        TInterfaceKind entry = kinds->Entry(ikPolice);
        // Every connection of this entry gets a handler that holds its thread until the gate
        // opens.
        entry.CreateHandler = [gate] { return std::make_unique<THeldHandler>(gate); };
        // Made by hand: the entry stays while an abandoned connection may still use it.
        auto server = std::make_unique<TInterfaceServer>(entry, settings->option, TNetworkOption{}, *log);
        auto form = std::make_unique<TMainForm>(entry, *server);
        const int client = ConnectTo(settings->option.PolicePortNo);
        QVERIFY(client >= 0);
        // One byte is enough for the server to pass the connection to the handler. The test then
        // waits up to 10 s until the handler is inside.
        QCOMPARE(::send(client, "\0", 1, 0), ssize_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(gate->entered, 10000);

        // The handler lets go once the error is shown, so that the connection ends.
        SetMessageBoxHook([this, gate](const TShownMessage &m) {
            messages->all.push_back(m);
            gate->Open();
        });
        // The release happens while the connection is still held, so stopping the listener fails
        // with the error checked below.
        const QString lastText = MemoTextAtRelease(std::move(form));
        server.reset();
        const std::string error = "Could not stop the listener on port " +
                                  std::to_string(settings->option.PolicePortNo) +
                                  ": 1 connection is still being served after 5 seconds.";
        QCOMPARE(messages->all.size(), size_t(1));
        QVERIFY(messages->all[0].icon == TMsgIcon::Error);
        QCOMPARE(messages->all[0].caption, "TovrelHalvex公安接口");
        QCOMPARE(messages->all[0].text, error);
        QCOMPARE(LogEntries(log->FileName()), QStringList({QString::fromStdString(error)}));
        QCOMPARE(lastText, QString()); // no line added while the window was released
        // Once the gate opens, the abandoned connection ends and the count falls back to 0.
        QTRY_COMPARE(platform::TListener::AbandonedConnectionCount(), size_t(0));
        ::close(client);
    }

    void optionAsksForThePasswordFirst_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("shown");
        QTest::newRow("member card, password") << int(ikMember) << true << "tovrel" << 1;
        // A wrong password opens no dialog and shows one error message.
        QTest::newRow("member card, wrong password") << int(ikMember) << true << "x" << 0;
        QTest::newRow("door lock, password") << int(ikDoorlock) << true << "tovrel" << 1;
        QTest::newRow("police, password") << int(ikPolice) << true << "tovrel" << 1;
        // Even the right password shows nothing when the slot is empty, and no message appears
        // either.
        QTest::newRow("empty slot, password") << int(ikMember) << false << "tovrel" << 0;
    }

    void optionAsksForThePasswordFirst()
    {
        QFETCH(int, kind);
        QFETCH(bool, filled);
        QFETCH(QString, entry);
        QFETCH(int, shown);
        PutDevices(kind, filled);
        const auto window = Window();
        TMainForm &form = *window->form;
        int prompts = 0;
        AnswerPrompt({entry}, &prompts);
        Trigger(form, "OptionAction");

        QCOMPARE(prompts, 1);
        // Only the served kind's fake can count a dialog, so the sum over all three is that kind's
        // count.
        QCOMPARE(member.optionDialogs + DoorlockOptionDialogs() + police.optionDialogs, shown);
        QCOMPARE(messages->all.size(), size_t(entry == "tovrel" ? 0 : 1));
    }

    void failureInAnActionIsShownAndTheWindowStays()
    {
        member.failOptions = true;
        const auto window = Window();
        TMainForm &form = *window->form;
        form.show();
        AnswerPrompt({"tovrel"});
        Trigger(form, "OptionAction");

        QCOMPARE(messages->all.size(), size_t(1));
        QCOMPARE(messages->all[0].text, "reader settings failed");
        QCOMPARE(messages->all[0].caption, "TovrelHalvex会员卡接口");
        QVERIFY(messages->all[0].icon == TMsgIcon::Error);
        // The failure is reported and the window stays open, with its listener still up.
        QVERIFY(form.isVisible());
        QVERIFY(CanConnect(settings->option.MemberPortNo));
    }

    void changePasswordAsksForThePasswordFirst_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("opened");
        QTest::newRow("password") << "tovrel" << true;
        QTest::newRow("prompt cancelled") << "" << false;
    }

    void changePasswordAsksForThePasswordFirst()
    {
        QFETCH(QString, entry);
        QFETCH(bool, opened);
        const auto window = Window();
        TMainForm &form = *window->form;
        // The global MainForm points at this window only while the action runs; the check below
        // expects it to be the change dialog's parent.
        MainForm = &form;
        QWidget *owner = nullptr;
        bool changeOpened = false;
        // An empty entry supplies no entries, so the prompt is cancelled.
        AnswerPrompt(entry.isEmpty() ? QStringList() : QStringList({entry}));
        WhenModal<TChangePasswordForm>([&](TChangePasswordForm *dialog) {
            changeOpened = true;
            owner = dialog->parentWidget();
            // Closing the change dialog unanswered lets the triggered action return.
            dialog->reject();
        });
        Trigger(form, "ChangePasswordAction");
        MainForm = nullptr;

        QCOMPARE(changeOpened, opened);
        if (opened)
            QCOMPARE(owner, &form);
        QVERIFY(messages->all.empty());
    }

    void testAndAboutAskForNoPassword_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("about") << int(ikMember) << "AboutAction"
                               << "host::TAboutForm";
        QTest::newRow("member card test") << int(ikMember) << "TestAction"
                                          << "member::TMemberTestForm";
        QTest::newRow("door lock test") << int(ikDoorlock) << "TestAction"
                                        << "doorlock::TDoorlockTestForm";
    }

    void testAndAboutAskForNoPassword()
    {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        PutDevices(kind, true);
        const auto window = Window();
        TMainForm &form = *window->form;
        QString opened;
        WhenModal<QDialog>([&](QDialog *shown) {
            // Whatever dialog opens is identified by its class name and then closed.
            opened = shown->metaObject()->className();
            shown->reject();
        });
        Trigger(form, action.toLatin1().constData());
        QCOMPARE(opened, dialog);
        QVERIFY(CanConnect(PortOf(kind)));
    }

    void policeTestShowsTheGuestText_data()
    {
        QTest::addColumn<bool>("withGuest");
        QTest::newRow("guest at hand") << true;
        QTest::newRow("no guest") << false;
    }

    void policeTestShowsTheGuestText()
    {
        QFETCH(bool, withGuest);
        PutDevices(ikPolice, true);
        police::TGuestInfo guest;
        guest.RoomNo = "0812";
        guest.Name = "张三";
        guest.Gender = "1";
        police.guest = withGuest ? &guest : nullptr;
        const auto window = Window();
        TMainForm &form = *window->form;
        Trigger(form, "TestAction");

        QCOMPARE(messages->all.size(), size_t(1));
        // The box shows the guest as XML, or empty text when the device has no guest; it carries
        // no icon.
        QCOMPARE(messages->all[0].text, withGuest ? police::GuestInfoToXml(&guest) : std::string());
        QCOMPARE(messages->all[0].caption, "TovrelHalvex公安接口");
        QVERIFY(messages->all[0].icon == TMsgIcon::None);
    }

    void policeTestFailureIsShown()
    {
        PutDevices(ikPolice, true);
        police.fail = true;
        const auto window = Window();
        TMainForm &form = *window->form;
        form.show();
        Trigger(form, "TestAction");
        QCOMPARE(messages->all.size(), size_t(1));
        // The text is the message of the exception the fake police device throws.
        QCOMPARE(messages->all[0].text, "police device failed");
        QVERIFY(messages->all[0].icon == TMsgIcon::Error);
        QVERIFY(form.isVisible());
    }

    void testWithAnEmptySlotDoesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("door lock") << int(ikDoorlock);
        QTest::newRow("police") << int(ikPolice);
        QTest::newRow("member card") << int(ikMember);
    }

    void testWithAnEmptySlotDoesNothing()
    {
        QFETCH(int, kind);
        PutDevices(kind, false);
        const auto window = Window();
        TMainForm &form = *window->form;
        Trigger(form, "TestAction");
        QVERIFY(messages->all.empty());
        // With no device in the slot, the test action opens no dialog and shows no message.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Supplies main, which creates the application object and runs every private slot as a test, with
// init before and cleanup after each.
QTEST_MAIN(TMainFormTest)
#include "MainFormTest.moc"
