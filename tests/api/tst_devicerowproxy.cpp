// The device list as the user arranges it: each column sorted by its value, not its text,
// the cells without a value last either way, back to the order found; the find text over
// every column's text in any case; rows that change move and enter or leave the filter.
#include "ExportDevices.h"
#include "TestSupport.h"

#include "devicelist/DeviceRowProxy.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The export devices (01 to 08, top first), and below them four finished radios whose
// values sort otherwise as numbers than as texts.
std::vector<ExportDevice> Devices()
{
    std::vector<ExportDevice> devices = ExportDevices();
    const auto radio = [](const char* mac, const char* ip, const char* channel) {
        devInfo d;
        d.mac = *MacAddress::Parse(QString::fromLatin1(mac));
        d.ipAddress = QString::fromLatin1(ip);
        d.netmask = QStringLiteral("255.255.255.0 ");
        d.state = SessionState::Done;
        d.loginDone = true;
        d.version = QStringLiteral("2.4.1");
        d.model = QStringLiteral("HX-5AC");
        d.channel = QString::fromLatin1(channel);
        d.power = QStringLiteral("20");
        return d;
    };
    devInfo weak = radio("02:11:22:00:10:09", "192.168.1.100 ", "36");
    weak.stationCount = 1;
    weak.signal = QStringLiteral("-100");
    devInfo strong = radio("02:11:22:00:10:0a", "192.168.1.9 ", "11");
    strong.stationCount = 1;
    strong.signal = QStringLiteral("-7");
    devInfo alone = radio("02:11:22:00:10:0b", "192.168.1.110 ", "165");
    devInfo busy = radio("02:11:22:00:10:0c", "192.168.1.3 ", "44");
    busy.users = 10;
    busy.version = QStringLiteral("2.10.0");
    for (const devInfo& d : {weak, strong, alone, busy})
        devices.push_back({d});
    return devices;
}

struct List {
    // What a session does when it publishes: the record's new values, then the word.
    void Publish(const char* mac, const QString& signal)
    {
        devInfo device = *sessions.Find(*MacAddress::Parse(QString::fromLatin1(mac)));
        device.signal = signal;
        ::Publish(device);
        sessions.Restore(device);
        emit sessions.DeviceChanged(device.mac);
    }

    explicit List(UiLanguage language = UiLanguage::English)
        : rows(sessions, language)
        , shown(rows, language)
    {
        ListDevices(sessions, Devices());
    }
    // The last byte of each shown row's MAC, top first.
    QStringList Order() const
    {
        QStringList order;
        for (int row = 0; row < shown.rowCount(); ++row)
            order << shown.index(row, 0).data().toString().right(2);
        return order;
    }

    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
    DeviceRowModel rows;
    DeviceRowProxy shown;
    QAbstractItemModelTester tester{&shown, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

const QStringList kFound = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04"),
                            QStringLiteral("05"), QStringLiteral("06"), QStringLiteral("07"), QStringLiteral("08"),
                            QStringLiteral("09"), QStringLiteral("0a"), QStringLiteral("0b"), QStringLiteral("0c")};

QStringList Split(const char* order)
{
    return QString::fromLatin1(order).split(u' ');
}

} // namespace

class DeviceRowProxyTest : public QObject {
    Q_OBJECT
private slots:
    void sortsByValue_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        // .3 and .9 before .20, .100 after .60: as numbers, not as texts. 08's row shows no
        // address before its session published one.
        QTest::newRow("IP Address") << 1 << Split("0c 0a 01 02 03 04 05 06 07 09 0b 08")
                                    << Split("0b 09 07 06 05 04 03 02 01 0a 0c 08");
        // 1.0.3 < 2.4.1 < 2.10.0; 08 never said its version.
        QTest::newRow("Firmware Version")
            << 4 << Split("05 01 02 03 04 06 07 09 0a 0b 0c 08") << Split("0c 01 02 03 04 06 07 09 0a 0b 05 08");
        // Applied, Finish, Unconfirmed, No reply, Running, Not applied, Deny, Error; 08's row
        // was never written.
        QTest::newRow("Status") << 5 << Split("01 02 09 0a 0b 0c 07 03 04 05 06 08")
                                << Split("05 06 04 03 07 01 02 09 0a 0b 0c 08");
        // By channel: 6, 11, 36, 44, 149, 165; 03 has no channel, the rest no radio values.
        QTest::newRow("Wireless Radio") << 8 << Split("02 0a 09 0c 01 0b 03 04 05 06 07 08")
                                        << Split("0b 01 0c 09 0a 02 03 04 05 06 07 08");
        // Stations by dBm (-100, -61, -7), then masters by stations held (2, 10); no link
        // (03 a station without a signal, 0b a master holding none) stays last.
        QTest::newRow("Wireless Link") << 9 << Split("09 02 0a 01 0c 03 04 05 06 07 08 0b")
                                       << Split("0c 01 0a 02 09 03 04 05 06 07 08 0b");
    }

    void sortsByValue()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        List list;
        QCOMPARE(list.Order(), kFound);
        list.shown.sort(column, Qt::AscendingOrder);
        QCOMPARE(list.Order(), ascending);
        list.shown.sort(column, Qt::DescendingOrder);
        QCOMPARE(list.Order(), descending);
        list.shown.sort(-1);
        QCOMPARE(list.Order(), kFound);
    }

    void find_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing typed") << UiLanguage::English << QString() << kFound;
        // 07 holds the SSID too, but its row does not show it before its session ends.
        QTest::newRow("SSID, any case") << UiLanguage::English << QStringLiteral("HALVANE") << Split("01");
        QTest::newRow("part of a MAC") << UiLanguage::English << QStringLiteral("10:0a") << Split("0a");
        QTest::newRow("address") << UiLanguage::English << QStringLiteral("10.10.0") << Split("02");
        QTest::newRow("status, English") << UiLanguage::English << QStringLiteral("deny") << Split("04");
        QTest::newRow("status, Chinese") << UiLanguage::Chinese << QStringLiteral("拒绝") << Split("04");
        QTest::newRow("role, Chinese") << UiLanguage::Chinese << QStringLiteral("A-主") << Split("01 0b 0c");
        QTest::newRow("Chinese SSID") << UiLanguage::English << QStringLiteral("仓库") << Split("03");
        QTest::newRow("no row") << UiLanguage::English << QStringLiteral("no such radio") << QStringList();
    }

    void find()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        List list(language);
        list.shown.SetFindText(text);
        QCOMPARE(list.Order(), shown);
        QCOMPARE(list.shown.FindText(), text);
        // The records' rows behind the shown ones: what the page's actions act on.
        QList<int> shownRows;
        for (int row = 0; row < list.shown.rowCount(); ++row)
            shownRows << row;
        QStringList behind;
        for (int row : list.shown.SourceRows(shownRows))
            behind << list.rows.Mac(row).Text().right(2);
        QCOMPARE(behind, shown);
        list.shown.SetFindText(QString());
        QCOMPARE(list.Order(), kFound);
    }

    // Devices whose sessions publish anew, and one found meanwhile, take their places in the
    // order and in or out of the filter together, a moment later, in one rearrangement; the
    // row the user has current and selected stays so wherever it moves.
    void changedRowsMove()
    {
        List list;
        list.shown.sort(9, Qt::AscendingOrder);
        list.shown.SetFindText(QStringLiteral("Signal"));
        QCOMPARE(list.Order(), Split("09 02 0a"));
        QItemSelectionModel selection(&list.shown);
        selection.setCurrentIndex(list.shown.index(1, 3),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QSignalSpy rearranged(&list.shown, &QAbstractItemModel::layoutChanged);

        // 0a's signal drops below 02's, 03 gains one and enters, 09 loses its link and leaves.
        list.Publish("02:11:22:00:10:0a", QStringLiteral("-80"));
        list.Publish("02:11:22:00:10:03", QStringLiteral("-50"));
        list.Publish("02:11:22:00:10:09", QString());
        devInfo found = Devices()[8].record;
        found.mac = *MacAddress::Parse(u"02:11:22:00:10:0d");
        found.signal = QStringLiteral("-70");
        Publish(found);
        list.sessions.Restore(found);
        QCOMPARE(rearranged.size(), 0);

        QTRY_COMPARE(list.Order(), Split("0a 0d 02 03"));
        QCOMPARE(rearranged.size(), 1);
        QCOMPARE(list.rows.Mac(list.shown.mapToSource(selection.currentIndex()).row()).Text(),
                 QStringLiteral("02:11:22:00:10:02"));
        const QModelIndexList selected = selection.selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].row(), selection.currentIndex().row());
        QCOMPARE(list.rows.Mac(list.shown.SourceRows({selected[0].row()})[0]).Text(),
                 QStringLiteral("02:11:22:00:10:02"));

        // Back to the order found, the new device on top.
        list.shown.SetFindText(QString());
        list.shown.sort(-1);
        QCOMPARE(list.Order(), QStringList{QStringLiteral("0d")} + kFound);
    }
};

QTEST_MAIN(DeviceRowProxyTest)
#include "tst_devicerowproxy.moc"
