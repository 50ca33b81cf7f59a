// The Scan Device page on its own, with no socket: its controls, a Scan that cannot start,
// the Config buttons' refusals and the double-click that opens a device's web page.
#include "ScanPageHelpers.h"
#include "TestSupport.h"

#include "platform/StringTable.h"
#include "platform/UrlOpener.h"

#include <QHeaderView>

#include <memory>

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
    page.service.sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(data.constData()), int(data.size()));
}

// Records the pages opened instead of starting a browser, for as long as it lives.
struct UrlRecorder {
    QStringList urls;
    UrlOpenerHandler previous = setUrlOpener([this](const QUrl& url) { urls << url.toString(); });
    ~UrlRecorder() { setUrlOpener(previous); }
};

struct Page {
    std::unique_ptr<CTolverinBootloaderToolWebmngDlg> page = std::make_unique<CTolverinBootloaderToolWebmngDlg>();
    Page() { page->Create(nullptr); }
};

} // namespace

class ScanPageTest : public QObject {
    Q_OBJECT
private slots:
    void init() { setUiLanguage(UiLanguage::English); }
    void cleanupTestCase() { setUiLanguage(UiLanguage::English); }
    void firstState_data();
    void firstState();
    void scanWithoutUsableAdapter_data();
    void scanWithoutUsableAdapter();
    void configRefused_data();
    void configRefused();
    void doubleClickOpensFirstAddress_data();
    void doubleClickOpensFirstAddress();
};

void ScanPageTest::firstState_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QString>("scanText");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("English") << UiLanguage::English << QStringLiteral("Scan")
                             << QStringList{QStringLiteral("Device MAC"), QStringLiteral("IP Address"),
                                            QStringLiteral("Netmask"), QStringLiteral("Model"),
                                            QStringLiteral("Firmware Version"), QStringLiteral("Status"),
                                            QStringLiteral("Address Mode"), QStringLiteral("Mode"),
                                            QStringLiteral("Wireless Radio"), QStringLiteral("Wireless Link"),
                                            QStringLiteral("SSID"), QStringLiteral("BSSID")};
    QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("扫描")
                             << QStringList{QStringLiteral("设备MAC地址"), QStringLiteral("IP地址"),
                                            QStringLiteral("子网掩码"), QStringLiteral("型号"),
                                            QStringLiteral("软件版本"), QStringLiteral("状态"),
                                            QStringLiteral("地址模式"), QStringLiteral("模式"),
                                            QStringLiteral("无线射频"), QStringLiteral("无线连接"),
                                            QStringLiteral("无线ID"), QStringLiteral("BSSID")};
}

void ScanPageTest::firstState()
{
    QFETCH(UiLanguage, language);
    QFETCH(QString, scanText);
    QFETCH(QStringList, headers);
    setUiLanguage(language);
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;

    QCOMPARE(ScanButton(page)->text(), scanText);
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
    for (int width : {105, 100, 2, 90, 70, 40, 2, 40, 100, 80, 120, 120})
        expected << (width == 2 ? 2 : width * page.Units().baseX / 6);
    QCOMPARE(widths, expected);
    // A whole MAC text fits its column.
    QVERIFY(list->fontMetrics().horizontalAdvance(QStringLiteral("00:11:22:33:44:55")) < widths[0] - 6);
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->model()->rowCount(), 0);
}

void ScanPageTest::scanWithoutUsableAdapter_data()
{
    QTest::addColumn<bool>("adapterPicked");
    QTest::addColumn<int>("family");
    QTest::newRow("no adapter picked") << false << int(AF_INET);
    QTest::newRow("address cannot be written as text") << true << int(AF_UNSPEC);
}

// Scan empties the list before it looks at the adapter, and then stays idle.
void ScanPageTest::scanWithoutUsableAdapter()
{
    QFETCH(bool, adapterPicked);
    QFETCH(int, family);
    MessageRecorder messages;
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    sockaddr_in address = AdapterAddress(QStringLiteral("10.213.0.1"));
    address.sin_family = sa_family_t(family);
    if (adapterPicked)
        SelectAdapter(page, address, MacAddress(2, 0, 0, 0, 0, 1));
    Discover(page, "001122000001");
    Discover(page, "001122000002");
    QCOMPARE(DeviceList(page)->model()->rowCount(), 2);

    ScanButton(page)->click();

    QCOMPARE(messages.texts, QStringList{QStringLiteral("Please select network adapter")});
    QCOMPARE(DeviceList(page)->model()->rowCount(), 0);
    QVERIFY(page.service.sessions.devMap.empty());
    QCOMPARE(ScanButton(page)->text(), QStringLiteral("Scan"));
    QVERIFY(ScanButton(page)->isEnabled());
    QVERIFY(UserNameEdit(page)->isEnabled());
    QVERIFY(PasswordEdit(page)->isEnabled());
    QVERIFY(!page.scanning);
    QVERIFY(!page.service.socket);
}

void ScanPageTest::configRefused_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QString>("message");
    const QString selectFirst = QStringLiteral("Please select devices to config");
    const QString scanFirst = QStringLiteral("Don't stop scan when configing");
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
    MessageRecorder messages;
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    Discover(page, "001122000001");
    if (rowSelected)
        SelectRows(page, {0});
    const SessionState stateBefore = page.service.sessions.devMap.at(ParseMac(QStringLiteral("00:11:22:00:00:01"))).state;
    TemplateDialog& dialog = button == 1022 ? static_cast<TemplateDialog&>(page.networkDialog)
                                            : static_cast<TemplateDialog&>(page.wirelessDialog);

    const bool shown = ClickThroughDialog(page.GetDlgItem<QPushButton>(button), dialog, [] {});

    QVERIFY(!shown);
    QCOMPARE(messages.texts, QStringList{message});
    const devInfo& device = page.service.sessions.devMap.at(ParseMac(QStringLiteral("00:11:22:00:00:01")));
    QCOMPARE(device.settings, QString());
    QCOMPARE(device.state, stateBefore);
}

void ScanPageTest::doubleClickOpensFirstAddress_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("one address") << QStringLiteral("192.168.1.20") << QStringList{QStringLiteral("http://192.168.1.20")};
    QTest::newRow("two addresses, the first is opened")
        << QStringLiteral("192.168.1.20 10.0.0.9 ") << QStringList{QStringLiteral("http://192.168.1.20")};
    QTest::newRow("8 characters are enough") << QStringLiteral("10.0.0.1") << QStringList{QStringLiteral("http://10.0.0.1")};
    QTest::newRow("7 characters are not") << QStringLiteral("1.2.3.4") << QStringList();
    QTest::newRow("a short first address of two") << QStringLiteral("1.2.3.4 192.168.1.20 ") << QStringList();
    QTest::newRow("empty cell") << QString() << QStringList();
}

void ScanPageTest::doubleClickOpensFirstAddress()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, opened);
    UrlRecorder opener;
    Page fixture;
    CTolverinBootloaderToolWebmngDlg& page = *fixture.page;
    devInfo device;
    device.macText = QStringLiteral("00:11:22:00:00:01");
    device.mac = ParseMac(device.macText);
    device.ipAddress = cell;
    page.service.sessions.Rows().UpdateDeviceRow(device.mac, &device);
    // A second device above it, so the row of the click is the one that counts.
    devInfo other;
    other.macText = QStringLiteral("00:11:22:00:00:02");
    other.mac = ParseMac(other.macText);
    other.ipAddress = QStringLiteral("172.16.0.99");
    page.service.sessions.Rows().UpdateDeviceRow(other.mac, &other);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QTableView* list = DeviceList(page);
    DoubleClick(list->viewport(), list->visualRect(list->model()->index(RowOf(page, device.macText), 0)).center());

    QCOMPARE(opener.urls, opened);
}

QTEST_MAIN(ScanPageTest)
#include "tst_scanpage.moc"
