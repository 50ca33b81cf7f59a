// The Help page as it comes up in each language: notes, version, link. Nothing here clicks
// the link.
#include "TestSupport.h"

#include "BuildConfig.h"
#include "help/CHyperLink.h"
#include "help/CTolverinBootloaderToolHelpDlg.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

class TestHelpPage : public QObject {
    Q_OBJECT
private slots:
    void page_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("discoveryHeading");
        QTest::addColumn<QString>("version");
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("\t Welcome to using Halvane Device Tool")
                                 << QStringLiteral("\tDiscovery running Halvane devices")
                                 << QStringLiteral("Version：1.0.5.1");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("\t欢迎使用Halvane Device Tool")
                                 << QStringLiteral("\t发现运行Halvane系统设备") << QStringLiteral("版本：1.0.5.1");
    }
    void page()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, firstLine);
        QFETCH(QString, discoveryHeading);
        QFETCH(QString, version);
        TestContext test(language);
        QWidget tabs;
        CTolverinBootloaderToolHelpDlg page(test.context);
        QVERIFY(page.Create(&tabs));

        // The five strings back to back, each line break of theirs one line of the box.
        const auto* notes = page.GetDlgItem<QPlainTextEdit>(1018);
        QString joined;
        for (int id = 2200; id <= 2204; ++id)
            joined += LoadString(id, language);
        QCOMPARE(notes->toPlainText(), joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        const QStringList lines = notes->toPlainText().split(u'\n');
        QCOMPARE(lines.value(0), firstLine);
        QCOMPARE(lines.value(3), QString());
        QCOMPARE(lines.value(4), discoveryHeading);

        QCOMPARE(page.GetDlgItem<QLabel>(1052)->text(), version);

        auto* link = page.GetDlgItem<CHyperLink>(1016);
        QVERIFY(link);
        const QString website = QString::fromUtf8(kMakerWebsite);
        QCOMPARE(link->text(), website);
        QCOMPARE(link->toolTip(), website);
        QCOMPARE(link->width(), QFontMetrics(link->font()).horizontalAdvance(website));
    }

    // The notes cannot be changed but can be selected and copied.
    void notesReadOnlyButCopyable()
    {
        TestContext test;
        QWidget tabs;
        CTolverinBootloaderToolHelpDlg page(test.context);
        QVERIFY(page.Create(&tabs));
        auto* notes = page.GetDlgItem<QPlainTextEdit>(1018);
        const QString before = notes->toPlainText();
        QTest::keyClicks(notes, QStringLiteral("typed"));
        QTest::keyClick(notes, Qt::Key_Delete);
        QCOMPARE(notes->toPlainText(), before);

        QApplication::clipboard()->clear();
        QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), before);
        QVERIFY(notes->verticalScrollBar()->maximum() > 0);
    }

    // The box has the vertical scroll bar of its template and no horizontal one, even where a
    // line is wider than the box: such a line is not wrapped but runs past the right edge.
    void notesScrollBars_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("English") << UiLanguage::English;
        QTest::newRow("Chinese") << UiLanguage::Chinese;
    }
    void notesScrollBars()
    {
        QFETCH(UiLanguage, language);
        TestContext test(language);
        QWidget tabs;
        CTolverinBootloaderToolHelpDlg page(test.context);
        QVERIFY(page.Create(&tabs));
        tabs.resize(page.size());
        page.show();
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        auto* notes = page.GetDlgItem<QPlainTextEdit>(1018);
        QVERIFY(notes->verticalScrollBar()->isVisible());
        QVERIFY(!notes->horizontalScrollBar()->isVisible());
        QCOMPARE(notes->document()->lineCount(), notes->document()->blockCount());
        if (language == UiLanguage::English)
            QVERIFY(notes->horizontalScrollBar()->maximum() > 0);
    }
};

QTEST_MAIN(TestHelpPage)
#include "tst_helppage.moc"
