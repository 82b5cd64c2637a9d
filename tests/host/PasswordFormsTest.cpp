// The administrator password prompt and the password change dialog, driven as an operator would.

#include "forms/host/ChangePasswordFormUnit.h"
#include "forms/host/CheckPasswordFormUnit.h"
#include "host/AdminPassword.h"
#include "platform/IniFile.h"
#include "tests/host/GuiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

using namespace host;
using namespace testing_support;

namespace {

// Texts the forms are expected to pass to the message seam; tests compare the recorded messages
// with these exactly, including the blank before the final mark of the first.
const char *const kWrongPassword = "密码错误 ！";
const char *const kEntriesDiffer = "您两次输入的密码不一致，请重新输入！";
const char *const kPasswordChanged = "管理员密码更改成功！";

// What the prompt looked like after each entry was tried.
struct TPromptRun {
    // Set once the prompt appeared; false means CheckAdminPassword never opened it.
    bool answered = false;
    // Whether the prompt was still visible after Enter; a right entry closes it, a wrong one does
    // not.
    bool stayedOpen = false;
    // The field's text after a wrong try, which shows whether the entry was cleared.
    QString textAfter;
    // Whether the entry field still had focus after a wrong try, so the operator can retype at
    // once.
    bool focusOnEntry = false;
};

// Types the entry into the prompt and presses Enter; when the prompt is still open, notes how it
// looks and cancels it.
void AnswerPrompt(const QString &entry, TPromptRun &run)
{
    // The entry is captured by value because the answer runs later, when the prompt is shown
    // modally, after this function has returned; run is captured by reference, so the caller's
    // TPromptRun must outlive that prompt.
    WhenModal<TCheckPasswordForm>([entry, &run](TCheckPasswordForm *prompt) {
        run.answered = true;
        Child<QLineEdit>(prompt, "edtPswd")->setText(entry);
        QTest::keyClick(Child<QLineEdit>(prompt, "edtPswd"), Qt::Key_Return);
        // Read right after Enter; a prompt still open must be cancelled here, or the modal call
        // that opened it would never return.
        run.stayedOpen = prompt->isVisible();
        if (run.stayedOpen) {
            run.textAfter = Child<QLineEdit>(prompt, "edtPswd")->text();
            run.focusOnEntry = prompt->focusWidget() == Child<QLineEdit>(prompt, "edtPswd");
            Child<QPushButton>(prompt, "btnCancel")->click();
        }
    });
}

} // namespace

class TPasswordFormsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSysOptionOnDisk> settings;
    // Collects the message boxes the forms raise; init makes a fresh one per test so each count
    // starts at zero.
    std::unique_ptr<TShownMessages> messages;

  private slots:
    void init()
    {
        // Each test gets its own option object and file name; tests set Password on it directly
        // and inspect option.FileName afterwards.
        settings = std::make_unique<TSysOptionOnDisk>();
        messages = std::make_unique<TShownMessages>();
    }

    void cleanup()
    {
        DisarmModalAnswers();
        messages.reset();
        settings.reset();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Rows show the entry is trimmed of blanks and control characters and then compared
    // case-sensitively, for a plain stored password and for a hashed one; an empty plain password
    // is met by blanks only, and an empty entry does not match a hashed password.
    void promptMatchesTrimmedEntryCaseSensitively_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("given");
        QTest::newRow("plain, same") << false << "tovrel"
                                     << "tovrel" << true;
        QTest::newRow("plain, blanks and controls around") << false << "tovrel"
                                                           << " \t tovrel\r\n " << true;
        QTest::newRow("plain, other case") << false << "tovrel"
                                           << "Tovrel" << false;
        QTest::newRow("plain, blank inside") << false << "tov rel"
                                             << "tovrel" << false;
        QTest::newRow("plain, Chinese") << false << "管理员"
                                        << "  管理员 " << true;
        QTest::newRow("plain empty, blanks only") << false << ""
                                                  << "   " << true;
        QTest::newRow("hashed, same") << true << "Secret 1"
                                      << "Secret 1" << true;
        QTest::newRow("hashed, blanks around") << true << "Secret 1"
                                               << "\tSecret 1  " << true;
        QTest::newRow("hashed, other case") << true << "Secret 1"
                                            << "secret 1" << false;
        QTest::newRow("hashed, the stored text itself") << true << "Secret 1"
                                                        << "" << false;
    }

    void promptMatchesTrimmedEntryCaseSensitively()
    {
        QFETCH(bool, hashed);
        QFETCH(QString, password);
        QFETCH(QString, entry);
        QFETCH(bool, given);
        // Hashed rows store the result of HashAdminPassword, so the prompt must compare through
        // the hash rather than with the stored text.
        settings->option.Password = hashed ? HashAdminPassword(password.toStdString()) : password.toStdString();

        TPromptRun run;
        AnswerPrompt(entry, run);
        // CheckAdminPassword opens the prompt, and the answer armed by AnswerPrompt runs inside it
        // before the result comes back.
        QCOMPARE(CheckAdminPassword(), given);

        QVERIFY(run.answered);
        QCOMPARE(run.stayedOpen, !given);
        if (given) {
            QVERIFY(messages->all.empty());
        } else {
            QCOMPARE(messages->all.size(), size_t(1));
            QCOMPARE(messages->all[0].text, kWrongPassword);
            QCOMPARE(messages->all[0].caption, "提示");
            QVERIFY(messages->all[0].icon == TMsgIcon::Error);
            // A wrong entry stays in the field with focus on it, and exactly one error message was
            // raised.
            QCOMPARE(run.textAfter, entry);
            QVERIFY(run.focusOnEntry);
        }
    }

    void wrongEntryThenRightEntryPasses()
    {
        settings->option.Password = "tovrel";
        int wrongShown = -1;
        WhenModal<TCheckPasswordForm>([&](TCheckPasswordForm *prompt) {
            Child<QLineEdit>(prompt, "edtPswd")->setText("tovrel1");
            Child<QPushButton>(prompt, "btnOK")->click();
            // Counted between the two clicks: the wrong try raised one message before the right
            // try closed the prompt, and the right try raised none.
            wrongShown = int(messages->all.size());
            Child<QLineEdit>(prompt, "edtPswd")->setText("tovrel");
            Child<QPushButton>(prompt, "btnOK")->click();
        });
        QVERIFY(CheckAdminPassword());
        QCOMPARE(wrongShown, 1);
        QCOMPARE(messages->all.size(), size_t(1));
    }

    // Each way of leaving the prompt refuses even though the right password was typed first, and
    // none raises a message.
    void promptRefusesWhenLeft_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close box") << "close";
    }

    void promptRefusesWhenLeft()
    {
        QFETCH(QString, how);
        settings->option.Password = "tovrel";
        WhenModal<TCheckPasswordForm>([how](TCheckPasswordForm *prompt) {
            Child<QLineEdit>(prompt, "edtPswd")->setText("tovrel");
            if (how == "cancel")
                Child<QPushButton>(prompt, "btnCancel")->click();
            else if (how == "escape")
                QTest::keyClick(Child<QLineEdit>(prompt, "edtPswd"), Qt::Key_Escape);
            else
                prompt->close();
        });
        QVERIFY(!CheckAdminPassword());
        QVERIFY(messages->all.empty());
    }

    // Built directly rather than through CheckAdminPassword, so its title, size, focus and default
    // button are read without a modal loop; the entry field shows one asterisk per character.
    void promptOpensReadyForTheEntry()
    {
        TCheckPasswordForm prompt;
        QCOMPARE(prompt.windowTitle(), QString("请输入管理员密码"));
        QCOMPARE(prompt.size(), QSize(306, 140));
        QCOMPARE(prompt.focusWidget(), Child<QLineEdit>(&prompt, "edtPswd"));
        QVERIFY(Child<QPushButton>(&prompt, "btnOK")->isDefault());
        Child<QLineEdit>(&prompt, "edtPswd")->setText("abc");
        QCOMPARE(Child<QLineEdit>(&prompt, "edtPswd")->displayText(), QString("***"));
    }

    void differentEntriesChangeNothing_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("other text") << "newpass"
                                    << "newpasss";
        QTest::newRow("other case") << "newpass"
                                    << "NewPass";
        QTest::newRow("second empty") << "newpass"
                                      << "";
    }

    // A mismatch, including one of case alone or an empty second entry, raises one error, keeps
    // both entries and the dialog, and leaves the password in memory unchanged; the settings file
    // must not even be created.
    void differentEntriesChangeNothing()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        settings->option.Password = "tovrel";
        bool stayedOpen = false;
        QString firstAfter, secondAfter;
        WhenModal<TChangePasswordForm>([&](TChangePasswordForm *dialog) {
            Child<QLineEdit>(dialog, "edtPswd")->setText(first);
            Child<QLineEdit>(dialog, "edtConfirmPswd")->setText(second);
            Child<QPushButton>(dialog, "btnOK")->click();
            stayedOpen = dialog->isVisible();
            firstAfter = Child<QLineEdit>(dialog, "edtPswd")->text();
            secondAfter = Child<QLineEdit>(dialog, "edtConfirmPswd")->text();
            Child<QPushButton>(dialog, "btnCancel")->click();
        });
        ShowChangePasswordDialog();

        QVERIFY(stayedOpen);
        QCOMPARE(firstAfter, first);
        QCOMPARE(secondAfter, second);
        QCOMPARE(messages->all.size(), size_t(1));
        QCOMPARE(messages->all[0].text, kEntriesDiffer);
        QCOMPARE(messages->all[0].caption, "提示");
        QVERIFY(messages->all[0].icon == TMsgIcon::Error);
        QCOMPARE(settings->option.Password, "tovrel");
        QVERIFY(!FileExists(settings->option.FileName));
    }

    // Entries are trimmed before they are compared and saved, so blanks around one entry still
    // match, and blanks only save an empty password.
    void newPasswordIsSavedHashed_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("password");
        QTest::newRow("same entries") << "New 密码"
                                      << "New 密码"
                                      << "New 密码";
        QTest::newRow("blanks around one entry") << "  New 密码\t"
                                                 << "New 密码"
                                                 << "New 密码";
        QTest::newRow("empty") << ""
                               << "   "
                               << "";
        QTest::newRow("one character") << "x"
                                       << "x"
                                       << "x";
    }

    void newPasswordIsSavedHashed()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, password);
        settings->option.Password = "tovrel";
        settings->option.MemberPortNo = 9001;
        // Keys already in another section, and a MemberPortNo set only in memory, let the checks
        // below show that saving writes the whole option set, not only the password, and keeps the
        // doorlock keys already in the file.
        WriteFile(settings->option.FileName, "[DoorlockOption]\nPortName=COM2\nPassword=FFFFFFFFFFFF\n");
        WhenModal<TChangePasswordForm>([&](TChangePasswordForm *dialog) {
            Child<QLineEdit>(dialog, "edtPswd")->setText(first);
            Child<QLineEdit>(dialog, "edtConfirmPswd")->setText(second);
            // Enter in the confirm field presses the default OK button; on success the dialog
            // closes itself, so no cancel is needed.
            QTest::keyClick(Child<QLineEdit>(dialog, "edtConfirmPswd"), Qt::Key_Return);
        });
        ShowChangePasswordDialog();

        QCOMPARE(messages->all.size(), size_t(1));
        QCOMPARE(messages->all[0].text, kPasswordChanged);
        QCOMPARE(messages->all[0].caption, "提示");
        QVERIFY(messages->all[0].icon == TMsgIcon::Information);

        const std::string stored = settings->option.Password;
        // The new password is kept as a hash that matches the trimmed entry, and the file holds
        // that same hash.
        QVERIFY(IsHashedPassword(stored));
        QVERIFY(AdminPasswordMatches(stored, password.toStdString()));
        const platform::TIniFile ini(settings->option.FileName);
        QCOMPARE(ini.ReadString("SysOption", "Password", ""), stored);
        QCOMPARE(ini.ReadInteger("SysOption", "MemberPortNo", 0), 9001);
        // The save writes these keys even though nothing here set them.
        for (const char *key : {"DoorlockPortNo", "PolicePortNo", "ScanPortNo"})
            QVERIFY(ini.ValueExists("SysOption", key));
        for (const char *key : {"DelayMinutes", "DelayMinutes2", "UseNativeDoorlockDb", "SaveDoorlockRecord"})
            QVERIFY(ini.ValueExists("DoorlockOption", key));
        QCOMPARE(ini.ReadString("DoorlockOption", "PortName", ""), "COM2");
        QCOMPARE(ini.ReadString("DoorlockOption", "Password", ""), "FFFFFFFFFFFF");

        // The next prompt compares with the new password.
        TPromptRun run;
        // Blanks around the new password are trimmed at the prompt too, and the old password is
        // refused afterwards.
        AnswerPrompt(" " + password + " ", run);
        QVERIFY(CheckAdminPassword());
        AnswerPrompt("tovrel", run);
        QVERIFY(!CheckAdminPassword());
    }

    void failedSaveKeepsTheOldPasswordAndTheDialogOpen()
    {
        const std::string file = settings->option.FileName;
        const std::string content = "[SysOption]\r\nPassword=tovrel\r\n";
        WriteFile(file, content);
        ::chmod(file.c_str(), 0444);
        // The read-only file makes the save fail; Load reads the old password back so memory and
        // disk agree before the dialog runs.
        settings->option.Load();
        QCOMPARE(settings->option.Password, "tovrel");

        bool stayedOpen = false;
        WhenModal<TChangePasswordForm>([&](TChangePasswordForm *dialog) {
            Child<QLineEdit>(dialog, "edtPswd")->setText("newpass");
            Child<QLineEdit>(dialog, "edtConfirmPswd")->setText("newpass");
            Child<QPushButton>(dialog, "btnOK")->click();
            stayedOpen = dialog->isVisible();
            Child<QPushButton>(dialog, "btnCancel")->click();
        });
        ShowChangePasswordDialog();

        QVERIFY(stayedOpen);
        QCOMPARE(messages->all.size(), size_t(1));
        // The write error carries the application's display name as its caption, not the caption
        // the forms' own messages use.
        QCOMPARE(messages->all[0].text, "Unable to write to " + file);
        QCOMPARE(messages->all[0].caption, QApplication::applicationDisplayName().toStdString());
        QVERIFY(messages->all[0].icon == TMsgIcon::Error);
        // Memory and file both keep the old password, and the prompt below still accepts it.
        QCOMPARE(settings->option.Password, "tovrel");
        QCOMPARE(ReadFile(file), content);

        TPromptRun run;
        AnswerPrompt("tovrel", run);
        QVERIFY(CheckAdminPassword());
    }

    void changeDialogOpensOnTheFirstEntry()
    {
        // Built directly so its first state can be read without a modal loop.
        TChangePasswordForm dialog;
        QCOMPARE(dialog.windowTitle(), QString("更改管理员密码"));
        QCOMPARE(dialog.size(), QSize(346, 163));
        QCOMPARE(dialog.focusWidget(), Child<QLineEdit>(&dialog, "edtPswd"));
        // Tab order runs from the first entry to the confirm entry, then OK, then Cancel, and the
        // confirm field masks its text as the first does.
        QCOMPARE(Child<QLineEdit>(&dialog, "edtPswd")->nextInFocusChain(), Child<QLineEdit>(&dialog, "edtConfirmPswd"));
        QCOMPARE(Child<QLineEdit>(&dialog, "edtConfirmPswd")->nextInFocusChain(), Child<QPushButton>(&dialog, "btnOK"));
        QCOMPARE(Child<QPushButton>(&dialog, "btnOK")->nextInFocusChain(), Child<QPushButton>(&dialog, "btnCancel"));
        QVERIFY(Child<QPushButton>(&dialog, "btnOK")->isDefault());
        Child<QLineEdit>(&dialog, "edtConfirmPswd")->setText("ab");
        QCOMPARE(Child<QLineEdit>(&dialog, "edtConfirmPswd")->displayText(), QString("**"));
    }
};

QTEST_MAIN(TPasswordFormsTest)
#include "PasswordFormsTest.moc"
