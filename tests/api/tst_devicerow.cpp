// The device list row: where a device's row goes and what each column shows for a record.
#include "TestSupport.h"

#include "devicelist/DeviceRowModel.h"
#include "platform/StringTable.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

// Serves both as the address of the single device in most tests and as the text expected in its
// first cell.
const QString kMac = QStringLiteral("00:11:22:33:44:55");

MacAddress Mac(const QString& text)
{
    // The result is taken without a fallback, so pass only texts that parse as an address.
    return MacAddress::Parse(text).value();
}

// A record after a complete session of a station.
devInfo Finished()
{
    // Each test starts from this record and changes only the fields it is about. The field failed
    // is left at its default, and with loginDone set the row reads Finish.
    devInfo device;
    device.mac = Mac(kMac);
    device.loginDone = true;
    device.version = QStringLiteral("2.4.1");
    device.model = QStringLiteral("HX-5AC/rev2");
    device.addressMode = AddressMode::Static;
    // The blank at the end belongs to the value: the cells in columns_data() expect the address
    // and the netmask with it, so it is not trimmed on the way to the row.
    device.ipAddress = QStringLiteral("192.168.1.21 ");
    device.netmask = QStringLiteral("255.255.255.0 ");
    device.ssid = QStringLiteral("halvane-link");
    device.signal = QStringLiteral("-61");
    device.power = QStringLiteral("20");
    device.frequency = QStringLiteral("5745");
    device.channel = QStringLiteral("149");
    device.bssid = QStringLiteral("02:aa:bb:cc:dd:01");
    device.width = QStringLiteral("40");
    // A count other than 0 makes the row a B-Slave; 0 makes it an A-Master, whose link cell shows
    // users instead of the signal.
    device.stationCount = 1;
    device.users = 0;
    return device;
}

// The sessions' records and the list over them.
struct List {
    // Only the language varies between tests. The rows are tied to this list's own sessions, so
    // whatever Discover() and Write() do to the sessions shows up in them without a further call.
    explicit List(UiLanguage language = UiLanguage::English)
        : rows(sessions, language)
    {
    }
    // The device's first discovery reply: its row shows the MAC alone.
    void Discover(const MacAddress& mac) { sessions.OnDiscoveryReply(mac.data(), 6); }
    // The session publishes the record's values on what the device showed before.
    void Write(const MacAddress& mac, devInfo values)
    {
        // The record came in by value, so neither the address set here nor the changes by
        // Publish() reach the caller's copy. Tests rely on that when they alter one record and
        // write it again.
        values.mac = mac;
        // The texts shown so far are carried over from the stored record, because the caller's
        // record knows nothing of them. Without this step a failed second session would show blank
        // status columns instead of the earlier ones. A device not yet known has no record, and
        // its values are used as they are.
        if (const devInfo* before = sessions.Find(mac))
            values.shown = before->shown;
        // Publishing has to come before Restore(), which hands the record to the sessions: the row
        // is read from what the record shows, not from its raw values.
        Publish(values);
        sessions.Restore(values);
    }

    // The order of these three members matters. Members are built in the order of their
    // declaration, and the sessions need the diagnostics while the rows need the sessions; they
    // are destroyed the other way round, so nothing outlives what it refers to.
    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
    DeviceRowModel rows;
};

// Reads a whole row as the texts a view would display, one per column. A cell without a value
// becomes an empty string, so a test can write {} for it.
QStringList Row(const DeviceRowModel& rows, int row)
{
    QStringList cells;
    for (int column = 0; column < rows.columnCount(); ++column)
        cells << rows.data(rows.index(row, column)).toString();
    return cells;
}

} // namespace

// The tests drive the row model through the sessions, never by writing to the model: Discover()
// brings a device in, Write() gives it a record, and Row() reads back the texts. Each test builds
// its own List, so no rows carry over from one test or data row to the next.
class TestDeviceRow : public QObject {
    Q_OBJECT
private slots:
    // A device seen for the first time gets row 0 and pushes the others down; one already listed
    // keeps its row.
    void rowsByMacNewestOnTop()
    {
        List list;
        const DeviceRowModel& rows = list.rows;
        list.Discover(Mac(QStringLiteral("00:11:22:33:44:01")));
        list.Discover(Mac(QStringLiteral("00:11:22:33:44:02")));
        // The repeated reply neither adds a row nor moves the old one to the top: this address is
        // still the last of the three at the end.
        list.Discover(Mac(QStringLiteral("00:11:22:33:44:01")));
        // Found whatever the case of its letters.
        list.Discover(Mac(QStringLiteral("00:11:22:33:44:0a")));
        // The address is written with a capital A here and was found with a small one. Both parse
        // to the same bytes, so the count stays at 3 and the cell keeps the small letter.
        list.Write(Mac(QStringLiteral("00:11:22:33:44:0A")), Finished());
        QCOMPARE(rows.rowCount(), 3);
        QCOMPARE(Row(rows, 0).value(0), QStringLiteral("00:11:22:33:44:0a"));
        // Column 5 is the status. The write reached the row made by the discovery, which had no
        // status until then.
        QCOMPARE(Row(rows, 0).value(5), QStringLiteral("Finish"));
        QCOMPARE(Row(rows, 1).value(0), QStringLiteral("00:11:22:33:44:02"));
        // A device that was only discovered shows its address and eleven empty cells.
        QCOMPARE(Row(rows, 2),
                 QStringList({QStringLiteral("00:11:22:33:44:01"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}));
    }

    // Rows stay where a view expects them across insertions at the top, updates and a clear;
    // a cleared list finds none of its old rows.
    void clearedListStartsOver()
    {
        List list;
        DeviceRowModel& rows = list.rows;
        // The tester listens to the model's signals and checks row counts and indexes at each
        // change, reporting a fault as a test failure. It has to exist before the first device
        // comes in, or the early insertions would go unchecked.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString first = QStringLiteral("00:11:22:33:44:01");
        const QString second = QStringLiteral("00:11:22:33:44:02");
        list.Discover(Mac(first));
        list.Discover(Mac(second));
        // At this point the second address is in row 0 and the first in row 1. The steps below
        // build the opposite order.
        list.sessions.Clear();
        QCOMPARE(rows.rowCount(), 0);

        // After the clear both addresses count as new again. The first one now arrives later and
        // takes row 0, so a row number remembered from before the clear would send the write below
        // to the wrong device.
        list.Discover(Mac(second));
        list.Discover(Mac(first));
        // A repeated reply for a listed device, sent once more to show that it leaves the order
        // alone after a clear too.
        list.Discover(Mac(second));
        list.Write(Mac(first), Finished());
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(Row(rows, 0).value(0), first);
        QCOMPARE(Row(rows, 0).value(5), QStringLiteral("Finish"));
        // The other device must have received nothing from the write.
        QCOMPARE(Row(rows, 1), QStringList({second, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}));
    }

    // The first five columns of the table are inputs and cells is the row they lead to. Two flags
    // decide the status: loginDone alone gives Finish, both give Deny, failed alone gives Error,
    // and neither gives Running. Only Finish fills the six columns after the status.
    void columns_data()
    {
        QTest::addColumn<bool>("loginDone");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("stationCount");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("cells");
        const QString ip = QStringLiteral("192.168.1.21 ");
        const QString mask = QStringLiteral("255.255.255.0 ");
        // The radio cell joins four fields as power / channel(frequency) / width, here from 20,
        // 149, 5745 and 40.
        const QString radio = QStringLiteral("20 / 149(5745) / 40");
        const QString ssid = QStringLiteral("halvane-link");
        const QString bssid = QStringLiteral("02:aa:bb:cc:dd:01");
        const QString empty;
        // A station count of 1 gives B-Slave, and the link cell shows the signal. The bytes ef bc
        // 9a are the full-width colon in UTF-8, which the English text uses as well. The model
        // cell holds HX-5AC, the part of HX-5AC/rev2 before the slash.
        QTest::newRow("station with signal") << true << false << 1 << QStringLiteral("-61") << false
                                             << QStringList{kMac,
                                                            ip,
                                                            mask,
                                                            QStringLiteral("HX-5AC"),
                                                            QStringLiteral("2.4.1"),
                                                            QStringLiteral("Finish"),
                                                            QStringLiteral("Static"),
                                                            QStringLiteral("B-Slave"),
                                                            radio,
                                                            QString::fromUtf8("Signal\xef\xbc\x9a-61"),
                                                            ssid,
                                                            bssid};
        // The count of 2 shows that any station count in use here other than 0 gives the same
        // role. With an empty signal the link cell says so in words instead of ending after the
        // colon.
        QTest::newRow("station without signal") << true << false << 2 << QString() << false
                                                << QStringList{kMac,
                                                               ip,
                                                               mask,
                                                               QStringLiteral("HX-5AC"),
                                                               QStringLiteral("2.4.1"),
                                                               QStringLiteral("Finish"),
                                                               QStringLiteral("Static"),
                                                               QStringLiteral("B-Slave"),
                                                               radio,
                                                               QStringLiteral("No link"),
                                                               ssid,
                                                               bssid};
        // The signal is set on purpose: with a count of 0 it is ignored, and the link cell shows
        // the 3 users that columns() puts in. The literal is split before the 3 because a hex
        // escape takes in every hex digit that follows, so \x9a3 would be read as one number.
        QTest::newRow("master with its clients") << true << false << 0 << QStringLiteral("-61") << false
                                                 << QStringList{kMac,
                                                                ip,
                                                                mask,
                                                                QStringLiteral("HX-5AC"),
                                                                QStringLiteral("2.4.1"),
                                                                QStringLiteral("Finish"),
                                                                QStringLiteral("Static"),
                                                                QStringLiteral("A-Master"),
                                                                radio,
                                                                QString::fromUtf8("Linked\xef\xbc\x9a"
                                                                                  "3"),
                                                                ssid,
                                                                bssid};
        // The signal is empty this time, and the link cell still gives the number of users: a
        // master never falls back to the text for a missing link.
        QTest::newRow("master, in Chinese") << true << false << 0 << QString() << true
                                            << QStringList{kMac,
                                                           ip,
                                                           mask,
                                                           QStringLiteral("HX-5AC"),
                                                           QStringLiteral("2.4.1"),
                                                           QString::fromUtf8("完成"),
                                                           QString::fromUtf8("静态"),
                                                           QString::fromUtf8("A-主"),
                                                           radio,
                                                           QString::fromUtf8("已连：3"),
                                                           ssid,
                                                           bssid};
        // The language changes the status, the address mode, the role and the words of the link
        // cell. The values that come from the device read the same in both languages.
        QTest::newRow("station, in Chinese") << true << false << 1 << QStringLiteral("-61") << true
                                             << QStringList{kMac,
                                                            ip,
                                                            mask,
                                                            QStringLiteral("HX-5AC"),
                                                            QStringLiteral("2.4.1"),
                                                            QString::fromUtf8("完成"),
                                                            QString::fromUtf8("静态"),
                                                            QString::fromUtf8("B-从"),
                                                            radio,
                                                            QString::fromUtf8("信号：-61"),
                                                            ssid,
                                                            bssid};
        // The login was done and the session failed, which reads as Deny. The address, model and
        // version are shown all the same. The last six cells are empty because this device has no
        // earlier finished session whose texts could stay.
        QTest::newRow("login refused: no status columns")
            << true << true << 1 << QStringLiteral("-61") << false << QStringList{kMac,
                                                                                  ip,
                                                                                  mask,
                                                                                  QStringLiteral("HX-5AC"),
                                                                                  QStringLiteral("2.4.1"),
                                                                                  QStringLiteral("Deny"),
                                                                                  empty,
                                                                                  empty,
                                                                                  empty,
                                                                                  empty,
                                                                                  empty,
                                                                                  empty};
        // The same failure without loginDone reads as Error, so the two rows differ in that flag
        // and the status text alone.
        QTest::newRow("failed before the login")
            << false << true << 1 << QStringLiteral("-61") << false << QStringList{kMac,
                                                                                   ip,
                                                                                   mask,
                                                                                   QStringLiteral("HX-5AC"),
                                                                                   QStringLiteral("2.4.1"),
                                                                                   QStringLiteral("Error"),
                                                                                   empty,
                                                                                   empty,
                                                                                   empty,
                                                                                   empty,
                                                                                   empty,
                                                                                   empty};
        // The record holds a signal, an SSID and the rest, yet these stay hidden until a session
        // finishes.
        QTest::newRow("still running") << false << false << 1 << QStringLiteral("-61") << false
                                       << QStringList{kMac,
                                                      ip,
                                                      mask,
                                                      QStringLiteral("HX-5AC"),
                                                      QStringLiteral("2.4.1"),
                                                      QStringLiteral("Running"),
                                                      empty,
                                                      empty,
                                                      empty,
                                                      empty,
                                                      empty,
                                                      empty};
    }
    // Builds one record from the row's inputs, writes it to a fresh list and compares all twelve
    // cells at once, so a value that slipped into a neighbouring column would show.
    void columns()
    {
        QFETCH(bool, loginDone);
        QFETCH(bool, failed);
        QFETCH(int, stationCount);
        QFETCH(QString, signal);
        QFETCH(bool, chinese);
        QFETCH(QStringList, cells);
        devInfo device = Finished();
        device.loginDone = loginDone;
        device.failed = failed;
        device.stationCount = stationCount;
        device.signal = signal;
        // Set for each row, stations included: their link cell must not pick it up.
        device.users = 3;
        // The language is fixed when the list is built; no test here switches it afterwards.
        List list(chinese ? UiLanguage::Chinese : UiLanguage::English);
        list.Write(Mac(kMac), device);
        QCOMPARE(Row(list.rows, 0), cells);
    }

    // A later session that does not finish leaves the status columns of the earlier one.
    void statusColumnsStayUntilTheNextFinish()
    {
        // Two sessions of one device follow each other. The second changes one value on each side
        // of the status column, to tell what is refreshed from what is kept.
        List list;
        devInfo device = Finished();
        list.Write(Mac(kMac), device);
        // The flag loginDone is still set from the finished record, so this failure reads as Deny
        // rather than Error.
        device.failed = true;
        device.ssid = QStringLiteral("changed");
        device.version = QStringLiteral("2.5.0");
        // Write() passes on what the first session showed, and this is where the older SSID comes
        // from.
        list.Write(Mac(kMac), device);
        const QStringList cells = Row(list.rows, 0);
        // The version is in the part that each write refreshes, whatever the outcome of the
        // session.
        QCOMPARE(cells[4], QStringLiteral("2.5.0"));
        QCOMPARE(cells[5], QStringLiteral("Deny"));
        // Column 10 is the SSID. It keeps the name from the finished session, although the record
        // itself now says changed.
        QCOMPARE(cells[10], QStringLiteral("halvane-link"));
    }

    // A model gives a new cell text only when something stands before its first slash. With no
    // slash, a slash at the very start or an empty model, the cell keeps what it showed before.
    void modelUpToItsFirstSlash_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("cell");
        QTest::newRow("name/revision") << QStringLiteral("HX-5AC/rev2") << QStringLiteral("HX-5AC");
        // Splitting at the last slash would give a/b here.
        QTest::newRow("first slash counts") << QStringLiteral("a/b/c") << QStringLiteral("a");
        QTest::newRow("no slash: as before") << QStringLiteral("HX-5AC") << QStringLiteral("Earlier");
        QTest::newRow("leading slash: as before") << QStringLiteral("/rev2") << QStringLiteral("Earlier");
        QTest::newRow("empty: as before") << QString() << QStringLiteral("Earlier");
    }
    void modelUpToItsFirstSlash()
    {
        QFETCH(QString, model);
        QFETCH(QString, cell);
        List list;
        devInfo device = Finished();
        // Written first so that the cell reads Earlier. A kept text can then be told from a cell
        // that was never filled or was wiped.
        device.model = QStringLiteral("Earlier/x");
        list.Write(Mac(kMac), device);
        // The same record is written a second time with only the model changed, so nothing else
        // can account for the text in the cell.
        device.model = model;
        list.Write(Mac(kMac), device);
        // Column 3 is the model.
        QCOMPARE(list.rows.data(list.rows.index(0, 3)).toString(), cell);
    }

    // A finished session may leave all four radio values empty. The separators and brackets stay,
    // so the cell is not blank.
    void emptyRadioKeepsTheFormat()
    {
        List list;
        devInfo device = Finished();
        device.power.clear();
        device.channel.clear();
        device.frequency.clear();
        device.width.clear();
        list.Write(Mac(kMac), device);
        // Each empty value leaves only its surroundings: a blank before the first slash, the pair
        // of brackets, and a blank after the second slash.
        QCOMPARE(list.rows.data(list.rows.index(0, 8)).toString(), QStringLiteral(" / () / "));
    }

    // The order of these names is also the order of the column numbers used in this class: 0 for
    // the address, 3 for the model, 5 for the status, 8 for the radio and 10 for the SSID. A
    // column put in between would shift those numbers.
    void headers_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("English") << false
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
        // BSSID is the one header that reads the same in both languages.
        QTest::newRow("Chinese") << true << QStringList{QString::fromUtf8("设备MAC地址"), QString::fromUtf8("IP地址"),
                                                        QString::fromUtf8("子网掩码"),    QString::fromUtf8("型号"),
                                                        QString::fromUtf8("软件版本"),    QString::fromUtf8("状态"),
                                                        QString::fromUtf8("地址模式"),    QString::fromUtf8("模式"),
                                                        QString::fromUtf8("无线射频"),    QString::fromUtf8("无线连接"),
                                                        QString::fromUtf8("无线ID"),      QStringLiteral("BSSID")};
    }
    void headers()
    {
        QFETCH(bool, chinese);
        QFETCH(QStringList, headers);
        List list(chinese ? UiLanguage::Chinese : UiLanguage::English);
        QStringList shown;
        // The headers are read from a list without devices, so they do not depend on any row. The
        // loop runs to the model's own column count, so a column too many or too few fails the
        // comparison.
        for (int column = 0; column < list.rows.columnCount(); ++column)
            shown << list.rows.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(shown, headers);
    }
};

// The model is read directly and no view is opened, so a QCoreApplication is enough and the tests
// run without a display.
QTEST_GUILESS_MAIN(TestDeviceRow)
#include "tst_devicerow.moc"
