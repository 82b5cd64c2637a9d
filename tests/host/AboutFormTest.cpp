// The About box per interface kind: the title of the kind's entry.

#include "common/LogFileUnit.h"
#include "forms/host/AboutFormUnit.h"
#include "tests/host/GuiTestSupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace host;
using namespace testing_support;

class TAboutFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Drops any answer armed by WhenModal whose dialog never came, so it cannot act on the next
    // row's dialog.
    void cleanup() { DisarmModalAnswers(); }

    // One row per interface kind; each caption is the row's title behind the same fixed prefix.
    void textsPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("door lock") << int(ikDoorlock) << "关于 TovrelHalvex门锁接口"
                                   << "TovrelHalvex门锁接口";
        QTest::newRow("police") << int(ikPolice) << "关于 TovrelHalvex公安接口"
                                << "TovrelHalvex公安接口";
        QTest::newRow("member card") << int(ikMember) << "关于 TovrelHalvex会员卡接口"
                                     << "TovrelHalvex会员卡接口";
    }

    void textsPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        TTempDir dir;
        TLogFile log(dir.File("test.LOG"));
        const TSysOption settings(dir.File("Option.ini"));
        const TTestKinds kinds(log, settings);
        QStringList seen;
        bool ownerless = false;
        // Armed before ShowAboutDialog because that call blocks in the dialog's exec(). The
        // callback runs inside it, records everything in the order the expected list gives, and
        // clicks OK so that exec() ends.
        WhenModal<TAboutForm>([&](TAboutForm *about) {
            ownerless = about->parentWidget() == nullptr;
            seen << about->windowTitle();
            for (const char *label : {"lblAppTitle", "lblVersion", "lblCopyright", "lblCompany"})
                seen << Child<QLabel>(about, label)->text();
            auto *memo = Child<QPlainTextEdit>(about, "mmo");
            // The enabled flag becomes "0" or "1", so a disabled memo shows up as "0".
            seen << QString::number(memo->isEnabled()) << memo->toPlainText();
            seen << QString::number(about->size().width()) + "x" + QString::number(about->size().height());
            Child<QPushButton>(about, "btnOK")->click();
        });
        // Returns only after btnOK has closed the dialog.
        ShowAboutDialog(kinds.Entry(kind));

        QVERIFY(ownerless);
        QCOMPARE(seen, QStringList({caption, title, "版本 1.0.0.0", "版权所有 (C) 2026 TovrelHalvex",
                                    "TovrelHalvex酒店系统有限公司", "0", "", "413x262"}));
        // Nothing modal may remain once the call has returned.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TAboutFormTest)
#include "AboutFormTest.moc"
