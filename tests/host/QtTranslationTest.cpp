// Qt's own texts in Chinese: every kind's host loads Qt's Simplified Chinese translation, so the
// message boxes' buttons and the memo's context menu match the Chinese window; without the
// translation they stay English and nothing else changes.

#include "forms/host/QtTranslation.h"
#include "common/LogFileUnit.h"
#include "forms/host/InterfaceHost.h"
#include "forms/host/MainFormUnit.h"
#include "platform/TerminationSignals.h"
#include "tests/host/GuiTestSupport.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTranslator>
#include <QtTest>
#include <csignal>

using namespace host;
using namespace testing_support;

namespace {

// The OK button's caption of a box shown through the message-box seam.
QString OkButtonText(QWidget *parent)
{
    // Attendance is set to Attended only around this one box and then set back to ByDisplay, the
    // value cleanup also restores.
    SetAttendance(TAttendance::Attended);
    QString text;
    // The handler runs once the modal box is up: it reads the caption first, then clicks OK so
    // that ShowMessageBox returns.
    WhenModal<QMessageBox>([&](QMessageBox *box) {
        text = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    ShowMessageBox(parent, "x", "y", TMsgIcon::Information);
    SetAttendance(TAttendance::ByDisplay);
    return text;
}

// The memo's standard context menu, separators left out.
QStringList MenuTexts(QPlainTextEdit *memo)
{
    // createStandardContextMenu returns a new menu owned by the caller, and the unique_ptr deletes
    // it on return. Separators are skipped so the list holds only actions with captions.
    const std::unique_ptr<QMenu> menu(memo->createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

} // namespace

class TQtTranslationTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs after every test function and data row. It removes each translator installed as a
    // direct child of the application and deletes it, so a row's Chinese translation cannot carry
    // over into the English test. The last check requires that no top-level window was left open.
    void cleanup()
    {
        DisarmModalAnswers();
        SetAttendance(TAttendance::ByDisplay);
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
            qApp->removeTranslator(translator);
            delete translator;
        }
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void everyKindShowsQtTextsInChinese_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("member card") << int(ikMember);
        QTest::newRow("door lock") << int(ikDoorlock);
        QTest::newRow("police") << int(ikPolice);
    }

    void everyKindShowsQtTextsInChinese()
    {
        QFETCH(int, kind);
        // All three ports are set to free ones, whichever kind the row runs.
        TSysOptionOnDisk settings;
        settings.option.MemberPortNo = FreePort();
        settings.option.DoorlockPortNo = FreePort();
        settings.option.PolicePortNo = FreePort();
        TLogFile log(settings.dir.File("test.LOG"));
        LogFile = &log;
        const TTestKinds kinds(log, settings.option);

        QString ok;
        QStringList menu;
        // The zero-delay timer fires only once the host's event loop runs. It collects both texts
        // from the main form and then raises SIGTERM to end the run, which must return 0.
        QTimer::singleShot(0, [&] {
            ok = OkButtonText(MainForm);
            menu = MenuTexts(Child<QPlainTextEdit>(MainForm, "InfoMemo"));
            std::raise(SIGTERM);
        });
        {
            platform::TTerminationSignals termination;
            QCOMPARE(RunInterfaceHost(*qApp, kinds.Entry(kind), settings.option, log, termination), 0);
        }
        // The log object goes out of scope at the end of this function, so the global pointer to
        // it is cleared first.
        LogFile = nullptr;

        QCOMPARE(ok, QStringLiteral("确定"));
        QCOMPARE(menu, (QStringList{"撤消(&U)\tCtrl+Z", "重做(&R)\tCtrl+Y", "剪切(&T)\tCtrl+X", "复制(&C)\tCtrl+C",
                                    "粘贴(&P)\tCtrl+V", "删除", "全选\tCtrl+A"}));
    }

    // An empty directory holds no translation file, so installing fails. The last check confirms
    // that no translator was left anywhere under the application.
    void missingTranslationKeepsQtTextsInEnglish()
    {
        const TTempDir empty;
        QVERIFY(!InstallQtTranslation(*qApp, QString::fromStdString(empty.Path())));

        QPlainTextEdit memo;
        QCOMPARE(OkButtonText(&memo), QStringLiteral("OK"));
        QCOMPARE(MenuTexts(&memo), (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                                                "&Paste\tCtrl+V", "Delete", "Select All\tCtrl+A"}));
        QVERIFY(qApp->findChildren<QTranslator *>().isEmpty());
    }
};

QTEST_MAIN(TQtTranslationTest)
#include "QtTranslationTest.moc"
