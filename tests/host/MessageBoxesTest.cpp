// The one seam for message boxes: a real box shows its text as plain text; where nobody can
// answer, the box goes to standard error and the log and returns at once.

#include "common/LogFileUnit.h"
#include "tests/host/GuiTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

// Registers TAttendance with the meta-type system so addColumn and QFETCH can carry it as a
// data-driven column.
Q_DECLARE_METATYPE(host::TAttendance)

using namespace host;
using namespace testing_support;

class TMessageBoxesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> dir;
    // Owns the log for one test; init points the global LogFile at it, and cleanup clears LogFile
    // before destroying it so no call is left with a dangling pointer.
    std::unique_ptr<TLogFile> log;

  private slots:
    void init()
    {
        dir = std::make_unique<TTempDir>();
        log = std::make_unique<TLogFile>(dir->File("test.LOG"));
        LogFile = log.get();
    }

    void cleanup()
    {
        // Undoes every hook a test may set (pending modal answers, the message box hook and the
        // attendance), so the next test starts with boxes judged by display and no leftover
        // answer; the last check fails if a modal is still open.
        DisarmModalAnswers();
        SetMessageBoxHook({});
        SetAttendance(TAttendance::ByDisplay);
        LogFile = nullptr;
        log.reset();
        dir.reset();
        QVERIFY(!QApplication::activeModalWidget());
    }

    void textIsShownAsPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("typed sector that looks like a heading") << "<h1>12";
        QTest::newRow("tags and an ampersand") << "<b>读卡</b> & <i>x</i>";
    }

    void textIsShownAsPlainText()
    {
        QFETCH(QString, text);
        // Attended forces a real box even on the offscreen platform, so the armed answer runs and
        // can read the label before clicking OK.
        SetAttendance(TAttendance::Attended);
        bool shown = false;
        Qt::TextFormat format = Qt::AutoText;
        QString labelText;
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            shown = true;
            const auto *label = Child<QLabel>(box, "qt_msgbox_label");
            format = label->textFormat();
            labelText = label->text();
            box->button(QMessageBox::Ok)->click();
        });
        ShowMessageBox(nullptr, text.toStdString(), "提示", TMsgIcon::Information);

        QVERIFY(shown);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(labelText, text);
        // A box that someone answered leaves the log file without entries.
        QVERIFY(LogEntries(log->FileName()).isEmpty());
    }

    void boxThatNobodyCanAnswer_data()
    {
        QTest::addColumn<TAttendance>("attendance");
        // The tests run on the offscreen platform: no display.
        QTest::newRow("no display") << TAttendance::ByDisplay;
        QTest::newRow("the system is ending the process") << TAttendance::Unattended;
    }

    void boxThatNobodyCanAnswer()
    {
        QFETCH(TAttendance, attendance);
        SetAttendance(attendance);
        bool waited = false;
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            waited = true;
            box->reject();
        });
        // Capture starts before ShowMessageBox so the line it writes to standard error lands in
        // stderrText.
        const TCapturedStderr stderrText;
        // Both rows must count as unattended here; with ByDisplay that holds only because the
        // offscreen platform has no display.
        QVERIFY(Unattended());
        ShowMessageBox(nullptr, "<h1>12", "提示", TMsgIcon::Error);

        // The armed answer never ran, so ShowMessageBox returned without opening a modal loop; the
        // error went to standard error as caption, colon and text, and to the log as the bare
        // text.
        QVERIFY(!waited);
        QCOMPARE(stderrText.Lines(), QStringList({"提示: <h1>12"}));
        QCOMPARE(LogEntries(log->FileName()), QStringList({"<h1>12"}));
    }
};

QTEST_MAIN(TMessageBoxesTest)
#include "MessageBoxesTest.moc"
