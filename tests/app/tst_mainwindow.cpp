/*
 * Drives the main window against a fake adapter source and checks what the user would see and what
 * its pages are told. A case fills the source's records, builds the window on a TestContext and
 * calls Initialise, which has to succeed before tabs, combo entries and page parents exist. Picks
 * in the adapter combo then reach the scan and recovery pages, and tab changes decide which page
 * is visible and where it lies. The last picked adapter outlives a window through stored settings,
 * the one state that cases could share, so these are cleared before each case.
 */
#include "app/CTolverinBootloaderToolDlg.h"

#include "FakeAdapterSource.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// Lets the records travel in a test data column: remembersTheAdapter gets its second run's
// adapters as a QList of them.
Q_DECLARE_METATYPE(AdapterRecord)

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnScanPageWithNothingSelected();
    void chineseTabs();
    void showPage_data();
    void showPage();
    void tabSwitchShowsPage();
    void adapterSelectionHandedToPages();
    void enterAndEscDoNotClose();
    void socketsUnavailable();
    void remembersTheAdapter_data();
    void remembersTheAdapter();

    // Every case starts as a first start does.
    void init()
    {
        // QtTest calls init before each data row as well as each plain case. Without the clearing,
        // an adapter picked in one row could come up selected in the next, and the checks for a
        // current index of -1 would fail.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("halvane"),
                  QStringLiteral("halvane-device-tool"))
            .clear();
    }
};

namespace {

// The order must stay that of the tabs, 0 scan, 1 recovery, 2 help: showPage compares a position
// in this list with a tab index.
QList<QWidget*> pagesOf(CTolverinBootloaderToolDlg& window)
{
    return {&window.ScanPage(), &window.RecoveryPage(), &window.HelpPage()};
}

// The tab control's client area less 1 pixel left, 23 top, 3 right and 2 bottom.
QRect expectedPageRect(const QTabWidget* tabs)
{
    // Width loses 1 + 3 and height 23 + 2, so a tab control of 400 by 300 gives a page of 396 by
    // 275 at (1, 23). The position is relative to the tab control, which is the pages' parent.
    return QRect(1, 23, tabs->width() - 4, tabs->height() - 25);
}

} // namespace

void MainWindowTest::startsOnScanPageWithNothingSelected()
{
    FakeAdapterSource source;
    source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
    TestContext test;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    QCOMPARE(window.windowTitle(), QStringLiteral("Halvane Device Tool"));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.Tabs()->count(), 3);
    QCOMPARE(window.Tabs()->tabText(0), QStringLiteral("Scan Device"));
    QCOMPARE(window.Tabs()->tabText(1), QStringLiteral("Recovery Mode"));
    QCOMPARE(window.Tabs()->tabText(2), QStringLiteral("Help"));
    QCOMPARE(window.Tabs()->currentIndex(), 0);
    QCOMPARE(window.AdapterCombo()->count(), 1);
    // The one adapter is listed but not chosen: the user must pick even when there is no choice to
    // make, and until then neither page holds an adapter.
    QCOMPARE(window.AdapterCombo()->currentIndex(), -1);
    QVERIFY(!window.ScanPage().PickedAdapter());
    QVERIFY(!window.RecoveryPage().PickedAdapter());
    // isVisible is false for a child of a hidden window, so the page checks mean something only
    // after show.
    window.show();
    QVERIFY(window.ScanPage().isVisible());
    QVERIFY(!window.RecoveryPage().isVisible());
    QVERIFY(!window.HelpPage().isVisible());
    // The pages are direct children of the tab control. Pages added with QTabWidget::addTab would
    // have its inner stack as parent, and Qt would place them itself.
    for (QWidget* page : pagesOf(window))
        QCOMPARE(page->parentWidget(), window.Tabs());
}

void MainWindowTest::chineseTabs()
{
    TestContext test(UiLanguage::Chinese);
    FakeAdapterSource source;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    // The title stays English in the Chinese interface; only the tab texts are translated.
    QCOMPARE(window.windowTitle(), QStringLiteral("Halvane Device Tool"));
    QCOMPARE(window.Tabs()->tabText(0), QStringLiteral("扫描设备"));
    QCOMPARE(window.Tabs()->tabText(1), QStringLiteral("恢复模式"));
    QCOMPARE(window.Tabs()->tabText(2), QStringLiteral("帮助"));
}

void MainWindowTest::showPage_data()
{
    // An index outside 0 to 2 must be ignored, which a visible value of -1 stands for: the page
    // shown before stays, with its geometry untouched.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("visible"); // -1: as before
    QTest::newRow("scan") << 0 << 0;
    QTest::newRow("recovery") << 1 << 1;
    QTest::newRow("help") << 2 << 2;
    QTest::newRow("past the end") << 3 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void MainWindowTest::showPage()
{
    QFETCH(int, index);
    QFETCH(int, visible);
    FakeAdapterSource source;
    TestContext test;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    window.show();
    window.ShowPage(1); // a known state that differs from every row's expectation
    const QList<QWidget*> pages = pagesOf(window);
    // A size that no layout would give marks the pages. In the recovery row page 1 is visible
    // already, so only the changed geometry proves that ShowPage did anything.
    for (QWidget* page : pages)
        page->setGeometry(0, 0, 10, 10);
    window.ShowPage(index);
    // A valid index places the hidden pages too, not just the one it shows; an invalid one leaves
    // page 1 visible and all three at 10 by 10.
    for (int i = 0; i < pages.size(); ++i) {
        if (visible < 0) {
            QCOMPARE(pages[i]->isVisible(), i == 1);
            QCOMPARE(pages[i]->geometry(), QRect(0, 0, 10, 10));
        } else {
            QCOMPARE(pages[i]->isVisible(), i == visible);
            QCOMPARE(pages[i]->geometry(), expectedPageRect(window.Tabs()));
        }
    }
}

void MainWindowTest::tabSwitchShowsPage()
{
    FakeAdapterSource source;
    TestContext test;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    window.show();
    // Goes through the tab control, as a click does, instead of calling ShowPage. The window
    // starts on tab 0, so 2 and then 1 are both real changes and give a change signal.
    window.Tabs()->setCurrentIndex(2);
    QVERIFY(window.HelpPage().isVisible());
    QVERIFY(!window.ScanPage().isVisible());
    window.Tabs()->setCurrentIndex(1);
    QVERIFY(window.RecoveryPage().isVisible());
    QVERIFY(!window.HelpPage().isVisible());
    QCOMPARE(window.RecoveryPage().geometry(), expectedPageRect(window.Tabs()));
    // Whatever a page's template says, it never reaches past the tab control's client area.
    QVERIFY(window.Tabs()->rect().contains(window.ScanPage().geometry()));
}

void MainWindowTest::adapterSelectionHandedToPages()
{
    FakeAdapterSource source;
    // One combo entry stands for one address, not one adapter: eth0 fills entries 0 and 1, eth1
    // entry 2, hence the count of 3.
    source.records = {WiredAdapter("eth0", "e1000e", {"192.168.1.10", "10.0.0.1"}, QByteArray::fromHex("0a0b0c0d0e0f")),
                      WiredAdapter("eth1", "r8169", {"172.16.0.1"}, QByteArray::fromHex("aabbccddeeff"))};
    // Distinct interface indexes let the checks below tell which record a page was given, apart
    // from its address and MAC.
    source.records[0].interfaceIndex = 2;
    source.records[1].interfaceIndex = 3;
    TestContext test;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    QCOMPARE(window.AdapterCombo()->count(), 3);

    window.AdapterCombo()->setCurrentIndex(2);
    QVERIFY(window.ScanPage().PickedAdapter());
    QVERIFY(window.RecoveryPage().PickedAdapter());
    QCOMPARE(window.ScanPage().PickedAdapter()->address, QStringLiteral("172.16.0.1"));
    QCOMPARE(window.RecoveryPage().PickedAdapter()->address, QStringLiteral("172.16.0.1"));
    QCOMPARE(window.ScanPage().PickedAdapter()->mac, MacAddress(0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff));
    QCOMPARE(window.ScanPage().PickedAdapter()->interfaceIndex, 3);
    QCOMPARE(window.RecoveryPage().PickedAdapter()->interfaceIndex, 3);

    window.AdapterCombo()->setCurrentIndex(1);
    QCOMPARE(window.ScanPage().PickedAdapter()->address, QStringLiteral("10.0.0.1"));
    QCOMPARE(window.ScanPage().PickedAdapter()->mac, MacAddress(0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f));
    QCOMPARE(window.ScanPage().PickedAdapter()->interfaceIndex, 2);
    QCOMPARE(window.RecoveryPage().PickedAdapter()->interfaceIndex, 2);

    // Clearing the selection changes nothing.
    window.AdapterCombo()->setCurrentIndex(-1);
    QVERIFY(window.ScanPage().PickedAdapter());
    QCOMPARE(window.RecoveryPage().PickedAdapter()->address, QStringLiteral("10.0.0.1"));
}

void MainWindowTest::enterAndEscDoNotClose()
{
    FakeAdapterSource source;
    TestContext test;
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A plain QDialog closes on Esc and presses its default button on Enter. The keys also go to
    // the combo, because a key that a child ignores travels up to the dialog.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&window, key);
        QTest::keyClick(window.AdapterCombo(), key);
    }
    QVERIFY(window.isVisible());
    window.close();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

void MainWindowTest::socketsUnavailable()
{
    TestContext test;
    const MessageRecorder& messages = test.messages;
    FakeAdapterSource source;
    source.socketsWork = false;
    // An adapter is on offer, so the empty combo below shows that Initialise gave up before
    // filling it, not that there was nothing to list.
    source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(!window.Initialise());
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Init Socket Error")});
    QCOMPARE(window.Tabs()->count(), 0);
    QCOMPARE(window.AdapterCombo()->count(), 0);
    // No page was attached to the tab control either: a failed Initialise leaves the window
    // unbuilt.
    for (QWidget* page : pagesOf(window))
        QVERIFY(!page->parentWidget());
}

void MainWindowTest::remembersTheAdapter_data()
{
    // The adapters found by the second run, and the combo text expected then; an empty text means
    // that nothing is selected.
    QTest::addColumn<QList<AdapterRecord>>("later");
    QTest::addColumn<QString>("selected");
    const AdapterRecord first = WiredAdapter("eth0", "e1000e", {"192.168.1.10", "10.0.0.1"});
    const AdapterRecord picked = WiredAdapter("eth1", "r8169", {"172.16.0.1"}, QByteArray::fromHex("aabbccddeeff"));
    QTest::newRow("the same adapters") << QList<AdapterRecord>{first, picked}
                                       << QStringLiteral("172.16.0.1 / eth1 (r8169)");
    // The pick moves from entry 2 to entry 0, so a remembered position would select the wrong
    // adapter.
    QTest::newRow("listed in another order")
        << QList<AdapterRecord>{picked, first} << QStringLiteral("172.16.0.1 / eth1 (r8169)");
    // Name and address must both match: here the address has moved to eth2, and in the next row
    // eth1 has a new address.
    QTest::newRow("its address on another adapter")
        << QList<AdapterRecord>{first, WiredAdapter("eth2", "r8169", {"172.16.0.1"})} << QString();
    QTest::newRow("another address on it")
        << QList<AdapterRecord>{first, WiredAdapter("eth1", "r8169", {"172.16.0.2"})} << QString();
    QTest::newRow("gone") << QList<AdapterRecord>{first} << QString();
}

// The adapter picked in one run is picked again in the next, and handed to the pages, when
// an interface of that name still holds that address; otherwise nothing is, as at a first start.
void MainWindowTest::remembersTheAdapter()
{
    QFETCH(QList<AdapterRecord>, later);
    QFETCH(QString, selected);
    TestContext test;
    {
        // The first run. Its window is destroyed at the end of this block, before the second is
        // built, so the choice can pass between them only through what was stored.
        FakeAdapterSource source;
        source.records = {WiredAdapter("eth0", "e1000e", {"192.168.1.10", "10.0.0.1"}),
                          WiredAdapter("eth1", "r8169", {"172.16.0.1"}, QByteArray::fromHex("aabbccddeeff"))};
        CTolverinBootloaderToolDlg window(source, test.context);
        QVERIFY(window.Initialise());
        QCOMPARE(window.AdapterCombo()->currentIndex(), -1);
        window.AdapterCombo()->setCurrentIndex(2);
    }
    FakeAdapterSource source;
    source.records = {later.begin(), later.end()};
    CTolverinBootloaderToolDlg window(source, test.context);
    QVERIFY(window.Initialise());
    QCOMPARE(window.AdapterCombo()->currentText(), selected);
    QCOMPARE(window.ScanPage().PickedAdapter().has_value(), !selected.isEmpty());
    QCOMPARE(window.RecoveryPage().PickedAdapter().has_value(), !selected.isEmpty());
    // Without a selection the optional is empty and must not be dereferenced. The MAC comes from
    // the second run's record, as the pages need the whole adapter and not just its text.
    if (!selected.isEmpty())
        QCOMPARE(window.ScanPage().PickedAdapter()->mac, MacAddress(0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff));
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
