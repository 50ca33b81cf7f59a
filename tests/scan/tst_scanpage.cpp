// The Scan Device page on its own, with no socket: its controls, a Scan that cannot start,
// the Config buttons' refusals, the double-click that opens a device's web page and the
// list's context menu (Copy, Save List).
#include "ExportDevices.h"
#include "ScanPageHelpers.h"
#include "TestSupport.h"

#include "platform/StringTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What a real double-click delivers: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint position)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, position);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
}

// A discovery reply from `mac` with its address and netmask, as the socket hands it on.
void Discover(CTolverinBootloaderToolWebmngDlg& page, const QByteArray& macHex)
{
    const QByteArray data = QByteArray::fromHex(macHex) + QByteArray::fromHex("0ad5000bffffff00");
    // Handed straight to the sessions, so a row appears with no socket, adapter or scan. The
    // buffer is a local variable and lives just as long as this call.
    page.Service().Sessions().OnDiscoveryReply(reinterpret_cast<const quint8*>(data.constData()), int(data.size()));
}

// The page, made with recorders: its messages are kept, and the pages it opens are recorded
// instead of starting a browser.
struct Page {
    explicit Page(UiLanguage language = UiLanguage::English)
        : test(language)
    {
        page->Create(nullptr);
    }
    // Declared before page because members are built in this order: the page is constructed from
    // test.context. Destruction runs the other way, so the page is gone before the recorders it
    // was given.
    TestContext test;
    std::unique_ptr<CTolverinBootloaderToolWebmngDlg> page =
        std::make_unique<CTolverinBootloaderToolWebmngDlg>(test.context);
};

// The list's context menu, in its order.
QList<QAction*> ListActions(const CTolverinBootloaderToolWebmngDlg& page)
{
    // The tests trigger actions by their place here: 0 Copy, 1 Save List, 2 Find, 3 Apply Address
    // Plan, 4 Save as Address Plan. contextMenu() checks that order, so a new entry in between
    // shifts the indexes used elsewhere.
    return DeviceList(page)->actions();
}

QStringList FileNames(const QString& folder)
{
    // Hidden entries are listed too, so a temporary file with a leading dot that a save left
    // behind fails the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// How a save can fail, whoever runs the test: root, whom permissions do not stop, takes an
// ordinary user's effective id while it saves into its own private folder; anyone else finds
// the folder read-only. A full disk is a limit on the size of files this process may write.
enum class Failure { NoPermission, DiskFull };

// The failure lasts as long as the object. File size limit, signal handling and effective user id
// belong to the whole process, so the scope around it should hold the save and nothing else that
// writes files or checks results.
class FailingFolder {
public:
    FailingFolder(const QString& folder, Failure failure)
        : folder(folder)
        , failure(failure)
    {
        if (failure == Failure::DiskFull) {
            // The limit found here is kept for the destructor to put back.
            getrlimit(RLIMIT_FSIZE, &limit);
            // Just the soft limit drops, to 64 bytes. The hard limit stays as it was, because a
            // process without privileges may raise its soft limit again only up to the hard one.
            // What is saved must be longer than 64 bytes for the write to fail.
            const rlimit small{64, limit.rlim_max};
            setrlimit(RLIMIT_FSIZE, &small);
            // The signal would end the process; the write fails with EFBIG instead.
            previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        } else if (geteuid() == 0) {
            // The folder is open to its owner alone, and that is root here, so the id taken next
            // cannot even enter it. This has to come before the change of id, which takes away the
            // right to change the folder's permissions.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Only the effective id changes. The real id stays 0, which is what lets the
            // destructor become root again.
            seteuid(65534);
        } else {
            // Without write permission a folder refuses new, renamed and removed entries, but a
            // writable file already in it could still be opened and overwritten. The rows that
            // save over an existing file therefore count on the save needing a new entry in the
            // folder.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~FailingFolder()
    {
        if (failure == Failure::DiskFull) {
            // The limit goes back before the signal handler, so there is no moment when the small
            // limit meets a signal that would end the process.
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, previousHandler);
        } else {
            // The real id is asked, not the effective one, which is 65534 at this point when root
            // runs the test. Root must be back before the permissions are changed, since the
            // folder is root's.
            if (getuid() == 0)
                seteuid(0);
            // Full owner access again, so the test can list the folder and QTemporaryDir can
            // delete what is in it.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // A copy's destructor would lift the failure while the first object still counts on it, and
    // the restoring would run twice.
    FailingFolder(const FailingFolder&) = delete;
    FailingFolder& operator=(const FailingFolder&) = delete;

private:
    QString folder;
    Failure failure;
    // Filled and read only for DiskFull, as is previousHandler; the constructor and the destructor
    // branch on the same failure value.
    rlimit limit{};
    void (*previousHandler)(int) = SIG_DFL;
};

} // namespace

// Lets a test data column hold a Failure. The macro specialises a Qt template, so it has to stand
// at global scope, outside the unnamed namespace, and ahead of the first addColumn<Failure>.
Q_DECLARE_METATYPE(Failure)

class ScanPageTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first and then the test of the same name once for each
    // row. The names and types given to addColumn and to QFETCH must therefore agree; a mismatch
    // shows up when the test runs, not when it is compiled.
    void firstState_data();
    void firstState();
    void scanWithoutUsableAdapter_data();
    void scanWithoutUsableAdapter();
    void configRefused_data();
    void configRefused();
    void doubleClickOpensFirstAddress_data();
    void doubleClickOpensFirstAddress();
    void contextMenu_data();
    void contextMenu();
    void copySelectedRows_data();
    void copySelectedRows();
    void copyDefusesFormulas_data();
    void copyDefusesFormulas();
    void saveList_data();
    void saveList();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
    void keysActOnTheRowsShown();
    void findBar_data();
    void findBar();
};

void ScanPageTest::firstState_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QString>("scanText");
    // The headers stand in column order, and other tests address cells by that number: 0 is the
    // MAC, 5 the status, 8 the radio that keysActOnTheRowsShown() sorts by, 10 the SSID that
    // copyDefusesFormulas() reads.
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("English") << UiLanguage::English << QStringLiteral("Scan")
                             << QStringList{QStringLiteral("Device MAC"),
                                            QStringLiteral("IP Address"),
                                            QStringLiteral("Netmask"),
                                            QStringLiteral("Model"),
                                            QStringLiteral("Firmware Version"),
                                            QStringLiteral("Status"),
                                            QStringLiteral("Address Mode"),
                                            QStringLiteral("Mode"),
                                            QStringLiteral("Wireless Radio"),
                                            QStringLiteral("Wireless Link"),
                                            QStringLiteral("SSID"),
                                            QStringLiteral("BSSID")};
    QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("扫描")
                             << QStringList{QStringLiteral("设备MAC地址"), QStringLiteral("IP地址"),
                                            QStringLiteral("子网掩码"),    QStringLiteral("型号"),
                                            QStringLiteral("软件版本"),    QStringLiteral("状态"),
                                            QStringLiteral("地址模式"),    QStringLiteral("模式"),
                                            QStringLiteral("无线射频"),    QStringLiteral("无线连接"),
                                            QStringLiteral("无线ID"),      QStringLiteral("BSSID")};
}

void ScanPageTest::firstState()
{
    QFETCH(UiLanguage, language);
    QFETCH(QString, scanText);
    QFETCH(QStringList, headers);
    Page fixture(language);
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;

    QCOMPARE(ScanButton(page)->text(), scanText);
    // The name shown when none is stored. A page made after a scan with another user name starts
    // with that name instead, so this check needs settings without one.
    QCOMPARE(UserNameEdit(page)->text(), QStringLiteral("admin"));
    QCOMPARE(PasswordEdit(page)->text(), QString());
    QCOMPARE(PasswordEdit(page)->echoMode(), QLineEdit::Password);

    const QTableView* list = DeviceList(page);
    QStringList shownHeaders;
    QList<int> widths;
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        shownHeaders << list->model()->headerData(column, Qt::Horizontal).toString();
        widths << list->columnWidth(column);
    }
    QCOMPARE(shownHeaders, headers);
    // Netmask and Address Mode are there, 2 pixels wide, until the user widens them; the
    // others keep their proportions to a font whose dialog unit is 6 pixels across.
    QList<int> expected;
    // Multiplied before dividing, so the fraction is dropped once, at the end: with baseX 7 the
    // first column is 105 * 7 / 6 = 122. The two columns of width 2 are not scaled at all.
    for (int width : {105, 100, 2, 90, 70, 55, 2, 40, 100, 80, 120, 120})
        expected << (width == 2 ? 2 : width * page.Units().baseX / 6);
    QCOMPARE(widths, expected);
    // A whole MAC text fits its column.
    QVERIFY(list->fontMetrics().horizontalAdvance(QStringLiteral("00:11:22:33:44:55")) < widths[0] - 6);
    // So does every status a row can show, an unanswered push's included.
    for (int id : {2116, 2117, 2118, 2119, 2280}) {
        const QString status = LoadString(id, language);
        QVERIFY2(list->fontMetrics().horizontalAdvance(status) < widths[5] - 6, qPrintable(status));
    }
    QVERIFY(list->showGrid());
    // Whole rows and several at once: Copy and the Config buttons work on the devices of the
    // selected rows, whichever cells were clicked.
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->model()->rowCount(), 0);
}

void ScanPageTest::scanWithoutUsableAdapter_data()
{
    QTest::addColumn<bool>("adapterPicked");
    QTest::addColumn<QString>("address");
    // The address of this row is not used, because the test sets no adapter when adapterPicked is
    // false.
    QTest::newRow("no adapter picked") << false << QStringLiteral("10.213.0.1");
    // An adapter is set here, but its address text is empty. The page has to answer as if none had
    // been picked.
    QTest::newRow("address cannot be written as text") << true << QString();
}

// Scan empties the list before it looks at the adapter, and then stays idle.
void ScanPageTest::scanWithoutUsableAdapter()
{
    QFETCH(bool, adapterPicked);
    QFETCH(QString, address);
    Page fixture;
    const MessageRecorder& messages = fixture.test.messages;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    if (adapterPicked)
        page.SetAdapter(Adapter::At(PcInterface(), address, MacAddress(2, 0, 0, 0, 0, 1)));
    // Two devices are listed first, so that an emptied list can be told from one that was empty
    // all along.
    Discover(page, "001122000001");
    Discover(page, "001122000002");
    QCOMPARE(DeviceList(page)->model()->rowCount(), 2);

    ScanButton(page)->click();

    QCOMPARE(messages.texts, QStringList{QStringLiteral("Please select network adapter")});
    QCOMPARE(DeviceList(page)->model()->rowCount(), 0);
    // The sessions are checked as well as the rows: the list shows what they hold, and both have
    // to be empty for a scan that starts afresh.
    QVERIFY(page.Service().Sessions().Devices().empty());
    // A scan that does start turns the button to "Stop" and locks both edits. None of that may
    // happen here, and no socket may be left open.
    QCOMPARE(ScanButton(page)->text(), QStringLiteral("Scan"));
    QVERIFY(ScanButton(page)->isEnabled());
    QVERIFY(UserNameEdit(page)->isEnabled());
    QVERIFY(PasswordEdit(page)->isEnabled());
    QVERIFY(!page.Scanning());
    QVERIFY(!page.Service().Socket());
}

void ScanPageTest::configRefused_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QString>("message");
    const QString selectFirst = QStringLiteral("Please select devices to config");
    const QString scanFirst = QStringLiteral("Don't stop scan when configing");
    // These two rows are not scanning either, yet they expect the message about the selection. So
    // the page has to check the selection first and the running scan second.
    QTest::newRow("Config Network, nothing selected") << 1022 << false << selectFirst;
    QTest::newRow("Config Wireless, nothing selected") << 1051 << false << selectFirst;
    QTest::newRow("Config Network, not scanning") << 1022 << true << scanFirst;
    QTest::newRow("Config Wireless, not scanning") << 1051 << true << scanFirst;
}

void ScanPageTest::configRefused()
{
    QFETCH(int, button);
    QFETCH(bool, rowSelected);
    QFETCH(QString, message);
    Page fixture;
    const MessageRecorder& messages = fixture.test.messages;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    Discover(page, "001122000001");
    if (rowSelected)
        SelectRows(page, {0});
    // Taken by value before the click. A reference into the sessions would show the state after
    // it, and the comparison at the end would compare the state with itself.
    const SessionState stateBefore =
        page.Service().Sessions().Devices().at(ParseMac(QStringLiteral("00:11:22:00:00:01"))).state;
    // The two dialogs are of different classes, so both sides are cast to their common base for
    // the conditional to have one type.
    TemplateDialog& dialog = button == 1022 ? static_cast<TemplateDialog&>(page.NetworkDialog())
                                            : static_cast<TemplateDialog&>(page.WirelessDialog());

    // The result says whether the dialog opened. It must not, so there is nothing for the callback
    // to do in it.
    const bool shown = ClickThroughDialog(page.GetDlgItem<QPushButton>(button), dialog, [] {});

    QVERIFY(!shown);
    QCOMPARE(messages.texts, QStringList{message});
    const devInfo& device = page.Service().Sessions().Devices().at(ParseMac(QStringLiteral("00:11:22:00:00:01")));
    // An empty settings text and an unchanged state show that the refused click queued nothing for
    // the device.
    QCOMPARE(device.settings, QString());
    QCOMPARE(device.state, stateBefore);
}

void ScanPageTest::doubleClickOpensFirstAddress_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("opened");
    // The text up to the first blank is what counts. It opens when it is at least 8 characters
    // long and is four plain numbers from 0 to 255 with points between them.
    QTest::newRow("one address") << QStringLiteral("192.168.1.20")
                                 << QStringList{QStringLiteral("http://192.168.1.20")};
    QTest::newRow("two addresses, the first is opened")
        << QStringLiteral("192.168.1.20 10.0.0.9 ") << QStringList{QStringLiteral("http://192.168.1.20")};
    QTest::newRow("8 characters are enough")
        << QStringLiteral("10.0.0.1") << QStringList{QStringLiteral("http://10.0.0.1")};
    QTest::newRow("7 characters are not") << QStringLiteral("1.2.3.4") << QStringList();
    // The whole cell has 21 characters, but the length is taken of the first address, which has 7.
    // The second address does not step in for it.
    QTest::newRow("a short first address of two") << QStringLiteral("1.2.3.4 192.168.1.20 ") << QStringList();
    QTest::newRow("empty cell") << QString() << QStringList();
    // Whatever else a device reports as its address opens nothing.
    QTest::newRow("a host and path") << QStringLiteral("evil.example/x") << QStringList();
    QTest::newRow("an address with a path") << QStringLiteral("192.168.1.20/x") << QStringList();
    QTest::newRow("an address with a port") << QStringLiteral("192.168.1.20:8080") << QStringList();
    QTest::newRow("an octet past 255") << QStringLiteral("192.168.1.256") << QStringList();
    QTest::newRow("five numbers") << QStringLiteral("10.0.0.1.2") << QStringList();
    QTest::newRow("a point at the end") << QStringLiteral("10.0.0.10.") << QStringList();
    QTest::newRow("the highest octets") << QStringLiteral("255.255.255.255")
                                        << QStringList{QStringLiteral("http://255.255.255.255")};
    // Ten characters and four numbers, so it is the leading zero alone that rules it out. Some
    // address parsers read 010 as octal 8, which would be another host.
    QTest::newRow("an octet with a leading zero") << QStringLiteral("10.0.0.010") << QStringList();
    // With a blank in front, the text before the first blank is empty, so nothing is opened
    // although an address follows.
    QTest::newRow("a blank first") << QStringLiteral(" 192.168.1.20") << QStringList();
    QTest::newRow("user and host") << QStringLiteral("a@10.0.0.1") << QStringList();
}

void ScanPageTest::doubleClickOpensFirstAddress()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, opened);
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    // The device is put in through Restore because a discovery reply carries its address as four
    // bytes and could not hold texts such as these.
    devInfo device;
    device.mac = ParseMac(QStringLiteral("00:11:22:00:00:01"));
    device.ipAddress = cell;
    Publish(device);
    page.Service().Sessions().Restore(device);
    // A second device above it, so the row of the click is the one that counts.
    devInfo other;
    other.mac = ParseMac(QStringLiteral("00:11:22:00:00:02"));
    other.ipAddress = QStringLiteral("172.16.0.99");
    Publish(other);
    page.Service().Sessions().Restore(other);
    page.show();
    // The click goes to a point on the screen, so the list has to be laid out and visible before
    // visualRect gives a usable place.
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QTableView* list = DeviceList(page);
    // The row is looked up by MAC, as its place depends on the list's order. The click lands in
    // the MAC column, so the address must come from the row and not from the cell clicked.
    // visualRect is in viewport coordinates, hence the viewport as target.
    DoubleClick(list->viewport(), list->visualRect(list->model()->index(RowOf(page, device.mac.Text()), 0)).center());

    // Opened as a shell's "open" would.
    QStringList started;
    for (const QString& url : opened)
        started << QStringLiteral("xdg-open ") + url;
    // The whole list is compared, so a double-click that opened the page twice, or a refused
    // address that opened anything, fails too.
    QCOMPARE(fixture.test.links.started, started);
}

void ScanPageTest::contextMenu_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("English") << UiLanguage::English
                             << QStringList{QStringLiteral("Copy"), QStringLiteral("Save List…"),
                                            QStringLiteral("Find…"), QStringLiteral("Apply Address Plan…"),
                                            QStringLiteral("Save as Address Plan…")};
    QTest::newRow("Chinese") << UiLanguage::Chinese
                             << QStringList{QStringLiteral("复制"), QStringLiteral("保存列表…"),
                                            QStringLiteral("查找…"), QStringLiteral("应用地址计划…"),
                                            QStringLiteral("另存为地址计划…")};
}

// Copy needs a selection, Save List and Save as Address Plan a row; a new Scan empties the
// list and takes them away. Apply Address Plan is offered with the shortcut the menu shows.
void ScanPageTest::contextMenu()
{
    QFETCH(UiLanguage, language);
    QFETCH(QStringList, texts);
    Page fixture(language);
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    // With this policy Qt builds the menu from the widget's own actions, so the order of actions()
    // is the order the user sees.
    QCOMPARE(DeviceList(page)->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = ListActions(page);
    QStringList shown;
    for (const QAction* action : actions)
        shown << action->text();
    QCOMPARE(shown, texts);
    QCOMPARE(actions[3]->shortcut(), QKeySequence(QKeySequence::Open));
    // Copy, Save List and Save as Address Plan, in that order, read afresh at each call. Find and
    // Apply Address Plan are not part of this check.
    const auto enabled = [&] {
        return QList<bool>{actions[0]->isEnabled(), actions[1]->isEnabled(), actions[4]->isEnabled()};
    };

    QCOMPARE(enabled(), QList<bool>({false, false, false}));
    Discover(page, "001122000001");
    Discover(page, "001122000002");
    QCOMPARE(enabled(), QList<bool>({false, true, true}));
    SelectRows(page, {1});
    QCOMPARE(enabled(), QList<bool>({true, true, true}));
    DeviceList(page)->clearSelection();
    QCOMPARE(enabled(), QList<bool>({false, true, true}));
    // A row is selected again so that Copy is enabled before the Scan. Otherwise its false
    // afterwards would prove nothing.
    SelectRows(page, {0});
    ScanButton(page)->click(); // no adapter: the list is emptied all the same
    QCOMPARE(enabled(), QList<bool>({false, false, false}));
}

void ScanPageTest::copySelectedRows_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QString>("golden");
    QTest::newRow("English") << UiLanguage::English << QStringLiteral("export-copy-en.txt");
    QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("export-copy-zh.txt");
}

// The selected rows, top first whatever order they were picked in, with the headers shown.
void ScanPageTest::copySelectedRows()
{
    QFETCH(UiLanguage, language);
    QFETCH(QString, golden);
    Page fixture(language);
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    ListDevices(page.Service().Sessions(), ExportDevices());
    // Picked out of order and with gaps: the copy must hold rows 0, 1, 2, 3, 5 and 7, and leave
    // out 4 and 6.
    SelectRows(page, {7, 1, 0, 2, 3, 5});
    // The clipboard outlives a test row, so known text is put there first. A Copy that did nothing
    // then cannot pass on what an earlier row left.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    ListActions(page)[0]->trigger();

    QCOMPARE(QGuiApplication::clipboard()->text(), ReadTestData(golden));
}

void ScanPageTest::copyDefusesFormulas_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("copied");
    QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"http://x\")")
                             << QStringLiteral("'=HYPERLINK(\"http://x\")");
    QTest::newRow("plus") << QStringLiteral("+1+2") << QStringLiteral("'+1+2");
    // Starts with a minus like the "-61" below, but is not a number as a whole, so it gets the
    // quote.
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    // A tab or line break in a cell is a blank on the clipboard, behind the quote.
    QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("' =1");
    // The quote depends on the cell as it was, before the control character became a blank. Left
    // as it is, a tab or line break would push the following cells out of their columns.
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("' =1");
    QTest::newRow("a number stays") << QStringLiteral("-61") << QStringLiteral("-61");
    QTest::newRow("inside") << QStringLiteral("a=b") << QStringLiteral("a=b");
}

// A cell that a spreadsheet would run as a formula is pasted as text.
void ScanPageTest::copyDefusesFormulas()
{
    QFETCH(QString, ssid);
    QFETCH(QString, copied);
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    devInfo device;
    device.mac = ParseMac(QStringLiteral("00:11:22:00:00:01"));
    device.loginDone = true;
    device.ssid = ssid;
    Publish(device);
    page.Service().Sessions().Restore(device);
    SelectRows(page, {0});

    ListActions(page)[0]->trigger();

    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(1).split(QLatin1Char('\t')).value(10), copied);
}

void ScanPageTest::saveList_data()
{
    QTest::addColumn<int>("type"); // -1: the dialog was cancelled
    QTest::addColumn<QString>("golden");
    // The type is the index of the chosen entry in the filter list checked below: 0 for CSV, 1 for
    // JSON.
    QTest::newRow("CSV") << 0 << QStringLiteral("export-devices.csv");
    QTest::newRow("JSON") << 1 << QStringLiteral("export-devices.json");
    QTest::newRow("cancelled") << -1 << QString();
}

// Every row, whatever is selected, in the format of the chosen file type.
void ScanPageTest::saveList()
{
    QFETCH(int, type);
    QFETCH(QString, golden);
    QTemporaryDir folder;
    // The name has no suffix on purpose: the file must appear under exactly the name the dialog
    // returned, and the format must come from the type alone.
    const QString path = folder.filePath(QStringLiteral("devices"));
    Page fixture;
    const MessageRecorder& messages = fixture.test.messages;
    FileAnswer& answer = fixture.test.files;
    if (type >= 0)
        answer.choice = SaveChoice{path, type};
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    ListDevices(page.Service().Sessions(), ExportDevices());
    // One row is selected to show that the selection does not narrow what is saved.
    SelectRows(page, {2});

    ListActions(page)[1]->trigger();

    QCOMPARE(answer.titles, QStringList{QStringLiteral("Save List")});
    const QStringList filters{QStringLiteral("CSV files (*.csv) csv"), QStringLiteral("JSON files (*.json) json")};
    QCOMPARE(answer.filters, QList<QStringList>{filters});
    QCOMPARE(messages.texts, QStringList());
    if (type < 0) {
        QCOMPARE(FileNames(folder.path()), QStringList());
        return;
    }
    QCOMPARE(FileNames(folder.path()), QStringList{QStringLiteral("devices")});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), ReadTestData(golden).toUtf8());
}

void ScanPageTest::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no permission, new file") << Failure::NoPermission << false << QStringLiteral("Permission denied");
    QTest::newRow("no permission, over a file") << Failure::NoPermission << true << QStringLiteral("Permission denied");
    // The failing write reports EFBIG, because a size limit stands in for the full disk. That is
    // why the expected reason is this text and not the one for a device with no space left.
    QTest::newRow("disk full, new file") << Failure::DiskFull << false << QStringLiteral("File too large");
    QTest::newRow("disk full, over a file") << Failure::DiskFull << true << QStringLiteral("File too large");
}

// The warning names the file and why; neither a half-written file nor a changed old one stays.
void ScanPageTest::failedSaveLeavesNoFile()
{
    QFETCH(Failure, failure);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("devices.csv"));
    if (existing) {
        // The block closes the file, which writes out its contents, before the save starts.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the list of last week\n");
    }
    Page fixture;
    const MessageRecorder& messages = fixture.test.messages;
    fixture.test.files.choice = SaveChoice{path, 0};
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    ListDevices(page.Service().Sessions(), ExportDevices());
    {
        // The inner block ends the failure right after the save. The checks below list the folder
        // and read the old file, which an effective id locked out of the folder could not do.
        FailingFolder failing(folder.path(), failure);
        ListActions(page)[1]->trigger();
    }

    // The count is checked first; a failed QCOMPARE leaves the function, so texts[0] is not read
    // from an empty list.
    QCOMPARE(messages.texts.size(), 1);
    QCOMPARE(messages.texts[0],
             QStringLiteral("The file could not be saved:\n") + path + QStringLiteral("\n\n") + reason);
    QCOMPARE(messages.icons, QList<MessageIcon>{MessageIcon::Exclamation});
    // A new file must not exist at all, and beside an old one there must be no temporary file.
    QCOMPARE(FileNames(folder.path()), existing ? QStringList{QStringLiteral("devices.csv")} : QStringList());
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the list of last week\n"));
    }
}

// Sorted by channel, the rows are another order than found: Enter, Ctrl+C and a double-click
// must reach the device of the row the user sees, not the one found in that place.
void ScanPageTest::keysActOnTheRowsShown()
{
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    ListDevices(page.Service().Sessions(), ExportDevices());
    page.show();
    page.activateWindow();
    // Key events depend on focus, and a widget gets focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTableView* list = DeviceList(page);
    // Column 8 is the wireless radio. The channel has to be compared as a number: as text, 149
    // would come before 6.
    list->horizontalHeader()->setSortIndicator(8, Qt::AscendingOrder);
    // Channel 6, then 149: the station with two addresses above the master found before it.
    QCOMPARE(Cell(page, 0, 0), QStringLiteral("02:11:22:00:10:02"));
    QCOMPARE(Cell(page, 1, 0), QStringLiteral("02:11:22:00:10:01"));
    list->setFocus();
    // The current cell is in the model column, not the address column, because Enter acts on the
    // row.
    list->setCurrentIndex(list->model()->index(1, 3));

    // Return and the keypad's Enter are different keys to Qt, so each is tried; two equal entries
    // are expected.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(fixture.test.links.started, QStringList(2, QStringLiteral("xdg-open http://192.168.1.20")));
    DoubleClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(fixture.test.links.started.value(2), QStringLiteral("xdg-open http://192.168.1.21"));

    list->clearSelection();
    // Selected bottom row first. The copy must follow the order shown, ...10:02 before ...10:01,
    // which is neither the order of selection nor the order found.
    SelectRows(page, {1, 0});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    // One header line and two devices; the empty piece after the last line break has been dropped
    // by SkipEmptyParts.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith(QStringLiteral("02:11:22:00:10:02\t")));
    QVERIFY(lines[2].startsWith(QStringLiteral("02:11:22:00:10:01\t")));
}

void ScanPageTest::findBar_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("shown");
    // Typed in lower case while the model reads HX-5AC, so the search must ignore case. The
    // Chinese row searches for a word in the interface language, so it is the texts shown that are
    // searched.
    QTest::newRow("English") << UiLanguage::English << QStringLiteral("hx-5ac") << QStringLiteral("3 of 8 shown")
                             << QStringList{QStringLiteral("02:11:22:00:10:01"), QStringLiteral("02:11:22:00:10:02"),
                                            QStringLiteral("02:11:22:00:10:07")};
    QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("错误") << QStringLiteral("显示 2 / 共 8 台")
                             << QStringList{QStringLiteral("02:11:22:00:10:05"), QStringLiteral("02:11:22:00:10:06")};
}

// Ctrl+F opens the bar under the list with the focus in it; what is typed narrows the list,
// Ctrl+A and Copy take only the rows shown, Save List every device; Esc gives the list its
// place and every row back.
void ScanPageTest::findBar()
{
    QFETCH(UiLanguage, language);
    QFETCH(QString, typed);
    QFETCH(QString, count);
    QFETCH(QStringList, shown);
    Page fixture(language);
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    ListDevices(page.Service().Sessions(), ExportDevices());
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QTableView* list = DeviceList(page);
    // Kept before the bar opens, both to check how the two share the space and to compare after
    // Esc.
    const QRect listPlace = list->geometry();
    auto* edit = page.findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* counted = page.findChild<QLabel*>(QStringLiteral("findCount"));
    QVERIFY(edit && counted);
    QVERIFY(!edit->isVisible());
    list->setFocus();

    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    const QWidget* bar = edit->parentWidget();
    QVERIFY(bar->isVisible());
    QCOMPARE(list->geometry().top(), listPlace.top());
    // QRect::bottom() is the last row of pixels inside the rectangle: a list from 100 with height
    // 300 has bottom 399, and the bar must start at 400. The bar thus takes its height from the
    // list's lower end, without gap or overlap.
    QCOMPARE(list->geometry().bottom() + 1, bar->geometry().top());
    QCOMPARE(bar->geometry().bottom(), listPlace.bottom());
    // The text has two places to fill, rows shown and rows in all. With nothing typed, both are 8.
    QCOMPARE(counted->text(), LoadString(2392, language).arg(8).arg(8));

    // As an input method hands over a word.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, typed, Qt::NoModifier);
    // Checked without waiting and without Enter, so the list must be narrowed while the text is
    // being entered.
    QCOMPARE(counted->text(), count);
    QStringList macs;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        macs << Cell(page, row, 0);
    QCOMPARE(macs, shown);

    // The focus has to leave the edit first, where Ctrl+A would select the typed text instead of
    // the rows.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    ListActions(page)[0]->trigger();
    // Each line ends in a line break, the headers' included: three rows shown give 4, two give 3.
    QCOMPARE(QGuiApplication::clipboard()->text().count(u'\n'), shown.size() + 1);
    fixture.test.files.choice = SaveChoice{QDir::temp().filePath(QStringLiteral("findbar-save.csv")), 0};
    ListActions(page)[1]->trigger();
    QFile saved(fixture.test.files.choice->path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Nine lines, the headers and all 8 devices, although the list shows two or three at this
    // point.
    QCOMPARE(saved.readAll().count('\n'), qsizetype(8 + 1));
    // This file lies directly in the system's temporary folder, not in a QTemporaryDir, so the
    // test removes it itself.
    saved.remove();

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(list->geometry(), listPlace);
    QCOMPARE(list->model()->rowCount(), 8);
    QCOMPARE(QApplication::focusWidget(), list);
    // Esc is also the key that closes a dialog. The bar has to use it up, so that the page behind
    // it stays open.
    QVERIFY(!page.isHidden());
}

// Creates the QApplication that the widgets and the clipboard need, then runs the private slots.
// The moc file is included below it because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(ScanPageTest)
#include "tst_scanpage.moc"
