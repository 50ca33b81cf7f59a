// Whole sessions against simulated devices across the namespace's veth pair: discovery,
// firmware check, challenge login, status reading or settings push, logout.
#include "../mgmt/MgmtTestSocket.h"
#include "TestSupport.h"

#include "api/DeviceSessions.h"
#include "config/WirelessSettings.h"
#include "devicelist/DeviceRowModel.h"
#include "mgmt/ScanService.h"

#include <QEventLoop>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

Json::Value Device(const char* mac, const char* ip, const char* profile)
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    device["user"] = "admin";
    device["password"] = "s3cret";
    if (profile)
        device["profile"] = std::string(HALVANE_TEST_DATA "/") + profile;
    return device;
}

Json::Value ThreeDevices()
{
    Json::Value devices(Json::arrayValue);
    devices.append(Device("00:11:22:00:00:01", "10.213.0.11", "api-profile-master.json"));
    devices.append(Device("00:11:22:00:00:02", "10.213.0.12", "api-profile-station.json"));
    devices.append(Device("00:11:22:00:00:03", "10.213.0.13", "api-profile-master.json"));
    devices[2]["build"] = "ACME-FW-NG-1.0.3";
    return devices;
}

// Every row's cells by its MAC text, as the list over the sessions' records shows them.
QMap<QString, QStringList> Rows(const DeviceSessions& sessions)
{
    const DeviceRowModel rows(sessions, UiLanguage::English);
    QMap<QString, QStringList> cells;
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList line;
        for (int column = 0; column < rows.columnCount(); ++column)
            line << rows.data(rows.index(row, column)).toString();
        cells.insert(line[0], line);
    }
    return cells;
}

QString Status(const DeviceSessions& sessions, const char* mac)
{
    return Rows(sessions).value(QString::fromLatin1(mac)).value(5);
}

// The row of a device of api-profile-master.json after its status session.
QStringList MasterRow(const QString& mac)
{
    return {mac,
            QStringLiteral("192.168.1.20 "),
            QStringLiteral("255.255.255.0 "),
            QStringLiteral("HX-5AC"),
            QStringLiteral("2.4.1"),
            QStringLiteral("Finish"),
            QStringLiteral("DHCP + Static"),
            QStringLiteral("A-Master"),
            QStringLiteral("27 / 149(5745) / 40"),
            QString::fromUtf8("Linked：2"),
            QStringLiteral("halvane-link"),
            QStringLiteral("02:11:22:00:10:01")};
}

// The requests to `mac` whose payload begins with `start`, among what the simulator received.
int CountRequests(DevSim& sim, const QString& mac, const QByteArray& start)
{
    const QByteArray destination = QByteArray::fromHex(mac.toLatin1().replace(':', ""));
    int count = 0;
    for (const QByteArray& datagram : sim.Received())
        count += datagram.mid(14, 6) == destination && datagram.mid(26).startsWith(start) ? 1 : 0;
    return count;
}
// The requests to `mac` whose payload begins with `start`, a request sent again counted once.
int DistinctRequests(DevSim& sim, const QString& mac, const QByteArray& start)
{
    const QByteArray destination = QByteArray::fromHex(mac.toLatin1().replace(':', ""));
    QSet<QByteArray> seqs;
    for (const QByteArray& datagram : sim.Received()) {
        if (datagram.mid(14, 6) == destination && datagram.mid(26).startsWith(start))
            seqs.insert(datagram.mid(10, 2));
    }
    return int(seqs.size());
}
const QByteArray kInfoRequest = "GET /api/tovmng/info\r\n";
const QByteArray kSettingsPush = "POST /api/tovmng/1/dev/set?";
const QByteArray kSystemStatus = "GET /api/tovmng/1/dev/status?name=sys.system&";

// The scan path (socket, session chain, rows) on a clock that only the test moves, so that a
// session counts as lost only when the test lets its time run out.
struct ClockedScan {
    MessageRecorder messages;
    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
    SessionsCallback callback{sessions};
    // The sessions' clock, moved on by the test; it starts at the steady clock's time, by which
    // the socket keeps since when replies are awaited.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    TolverinBootloaderToolUdpSocket socket{&callback, kLocalMac,  PcAdapter(), std::make_unique<AsyncUdpSocket>(),
                                           messages,  diagnostics};

    ClockedScan()
    {
        sessions.SetLogin(QStringLiteral("admin"), QStringLiteral("s3cret"));
        sessions.SetClock([this] { return now; });
        sessions.SetSink(&socket);
    }
    ~ClockedScan() { sessions.SetSink(nullptr); }
    DeviceSessions& Sessions() { return sessions; }

    // Lets more than ten seconds pass and probes, as the scan timer would meanwhile.
    void ProbeLater()
    {
        now += 11s;
        socket.SendProbe();
    }
    // Every listed device's row on "Finish" and no request waiting for its reply. The event
    // loop runs freely meanwhile: QTest::qWaitFor sleeps between its passes and takes in about
    // one datagram per pass, too slow for fifty devices' sessions.
    // A row may end on another status, such as "No reply" after a push that had none.
    bool Finished(const QStringList& macs, int timeoutMs = 10000, const QString& status = QStringLiteral("Finish"))
    {
        const auto done = [&] {
            return socket.Requests().Kept().empty() && std::all_of(macs.begin(), macs.end(), [&](const QString& mac) {
                       return Status(sessions, mac.toLatin1().constData()) == status;
                   });
        };
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        check.start(10);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }
};

// The master 00:11:22:00:00:01, whose reply to its k-th request is lost.
Json::Value MasterLosing(int k)
{
    Json::Value device = Device("00:11:22:00:00:01", "10.213.0.11", "api-profile-master.json");
    device["dropReplies"].append(k);
    return device;
}

bool WaitForDrop(DevSim& sim)
{
    return QTest::qWaitFor([&] { return sim.Output().contains(QStringLiteral("{\"dropped\"")); }, 5000);
}

// Scans with the scan service, logging in with `password`, and waits until every listed
// device's row shows the status it should end with; then stops.
bool ScanUntil(ScanService& scan, const QString& password, const QMap<QString, QString>& finalStatus)
{
    scan.Start(PcAdapter(kLocalMac), QStringLiteral("admin"), password);
    const bool reached = QTest::qWaitFor(
        [&] {
            QMap<QString, QString> shown;
            for (auto it = finalStatus.begin(); it != finalStatus.end(); ++it)
                shown.insert(it.key(), Status(scan.Sessions(), it.key().toLatin1().constData()));
            return shown == finalStatus;
        },
        10000);
    // The chain is over only when no request waits for its reply any more.
    const bool settled = QTest::qWaitFor([&] { return scan.Socket()->Requests().Kept().empty(); }, 5000);
    scan.Stop();
    return reached && settled;
}

} // namespace

class TestSessionsDevSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void masterStationAndForeignFirmware()
    {
        DevSim sim;
        QVERIFY(sim.Start(ThreeDevices()));
        TestContext test;
        ScanService scan(test.messages, test.diagnostics);
        QVERIFY(ScanUntil(scan, QStringLiteral("s3cret"),
                          {{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("Finish")},
                           {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("Finish")},
                           {QStringLiteral("00:11:22:00:00:03"), QStringLiteral("Error")}}));

        const QMap<QString, QStringList> rows = Rows(scan.Sessions());
        QCOMPARE(rows.value(QStringLiteral("00:11:22:00:00:01")), MasterRow(QStringLiteral("00:11:22:00:00:01")));
        QCOMPARE(rows.value(QStringLiteral("00:11:22:00:00:02")),
                 QStringList({QStringLiteral("00:11:22:00:00:02"), QStringLiteral("192.168.1.21 10.10.0.21 "),
                              QStringLiteral("255.255.255.0 255.255.0.0 "), QStringLiteral("HX-5AC"),
                              QStringLiteral("2.4.1"), QStringLiteral("Finish"), QStringLiteral("Static"),
                              QStringLiteral("B-Slave"), QStringLiteral("20 / 149(5745) / 40"),
                              QString::fromUtf8("Signal：-61"), QStringLiteral("halvane-link"),
                              QStringLiteral("02:11:22:00:10:01")}));
        QCOMPARE(
            rows.value(QStringLiteral("00:11:22:00:00:03")),
            QStringList({QStringLiteral("00:11:22:00:00:03"), QStringLiteral("10.213.0.13"),
                         QStringLiteral("255.255.255.0"), QString(), QStringLiteral("2.4.1"), QStringLiteral("Error"),
                         QString(), QString(), QString(), QString(), QString(), QString()}));

        // Only the digest travels: the password is in no datagram the devices received.
        QVERIFY(sim.WaitForReceived([](const QByteArray& datagram) { return datagram.contains("/user/logout?token="); },
                                    2));
        const QList<QByteArray> received = sim.Received();
        for (const QByteArray& datagram : received)
            QVERIFY2(!datagram.contains("s3cret"), datagram.constData());
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("simArguments");
        QTest::newRow("wrong password") << QStringLiteral("wrong") << QStringList();
        QTest::newRow("firmware with another digest prefix")
            << QStringLiteral("s3cret") << QStringList{QStringLiteral("--digest-prefix"), QStringLiteral("othrword")};
    }
    void loginRefused()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, simArguments);
        DevSim sim;
        QVERIFY(sim.Start(ThreeDevices(), simArguments));
        TestContext test;
        ScanService scan(test.messages, test.diagnostics);
        QVERIFY(ScanUntil(scan, password,
                          {{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("Deny")},
                           {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("Deny")},
                           {QStringLiteral("00:11:22:00:00:03"), QStringLiteral("Error")}}));
        const QStringList master = Rows(scan.Sessions()).value(QStringLiteral("00:11:22:00:00:01"));
        QCOMPARE(master.mid(6), QStringList(6));
        QCOMPARE(int(scan.Sessions().Find(ParseMac(QStringLiteral("00:11:22:00:00:01")))->state), 13);
    }

    // Settings go to a device in a session of their own, and its row keeps what it showed but
    // for its status, which says the push is under way until it is read back.
    void settingsArePushed()
    {
        DevSim sim;
        QVERIFY(sim.Start(ThreeDevices()));
        TestContext test;
        ScanService scan(test.messages, test.diagnostics);
        DeviceSessions& sessions = scan.Sessions();
        scan.Start(PcAdapter(kLocalMac), QStringLiteral("admin"), QStringLiteral("s3cret"));
        const QString station = QStringLiteral("00:11:22:00:00:02");
        QTRY_COMPARE_WITH_TIMEOUT(Status(sessions, "00:11:22:00:00:02"), QStringLiteral("Finish"), 10000);
        const QStringList before = Rows(sessions).value(station);

        const QString settings = QStringLiteral("{\n   \"wireless\" : {\n      \"txpower\" : \"20\"\n   }\n}\n");
        QVERIFY(sessions.ApplySettings(ParseMac(station), settings));
        QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains(QStringLiteral("{\"set\"")); }, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(scan.Socket()->Requests().Kept().empty(), 5000);

        Json::Value line;
        const QString output = sim.Output();
        const qsizetype start = output.lastIndexOf(QStringLiteral("{\"set\""));
        QVERIFY(Json::Reader().parse(output.mid(start, output.indexOf(QLatin1Char('\n'), start) - start).toStdString(),
                                     line));
        QCOMPARE(line["set"]["mac"].asString(), std::string("00:11:22:00:00:02"));
        QCOMPARE(QString::fromStdString(line["set"]["body"].asString()), settings);
        QCOMPARE(int(sessions.Find(ParseMac(station))->state), 13);
        QStringList expected = before;
        expected[5] = QStringLiteral("Running");
        QCOMPARE(Rows(sessions).value(station), expected);
    }

    // The reply to the k-th request of a status session is lost: the request goes again (a
    // login starts again from its challenge) and the row reaches "Finish" in the same session,
    // the device asked for its identity once. A session that finished is never started again.
    void lostReplyOfAStatusSession_data()
    {
        QTest::addColumn<int>("lost");
        const char* const requests[] = {"info",
                                        "challenge",
                                        "login",
                                        "system status",
                                        "bridge configuration",
                                        "wireless configuration",
                                        "bridge status",
                                        "wireless status",
                                        "logout"};
        for (int k = 1; k <= 9; ++k)
            QTest::newRow(requests[k - 1]) << k;
    }
    void lostReplyOfAStatusSession()
    {
        QFETCH(int, lost);
        const QString mac = QStringLiteral("00:11:22:00:00:01");
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({MasterLosing(lost)})));
        ClockedScan scan;

        scan.socket.SendProbe();
        QVERIFY(WaitForDrop(sim));
        QVERIFY(scan.Finished({mac}));
        QCOMPARE(Rows(scan.Sessions()).value(mac), MasterRow(mac));
        // The simulator's account of what it received comes through a relay of its own and
        // may trail its answers; it is waited for, not assumed.
        QTRY_COMPARE_WITH_TIMEOUT(DistinctRequests(sim, mac, kInfoRequest), 1, 5000);
        // A busy machine may send a request again that was only slow.
        QVERIFY(scan.socket.Resends() + scan.sessions.LoginRestarts() >= 1);

        scan.ProbeLater();
        QVERIFY(
            !sim.WaitForReceived([](const QByteArray& datagram) { return datagram.mid(26).startsWith(kInfoRequest); },
                                 lost == 1 ? 3 : 2, 500));
    }

    // Settings handed to a device whose status session finished; the reply to the k-th request
    // (counted over both sessions) is lost. A loss before the dev/set is mended in the session
    // (a login from its challenge); the dev/set itself never goes twice. Once the device has
    // had time to settle and answers a probe, it is read back: the push applied, once, and
    // the row shows what was read.
    void lostReplyOfASettingsPush_data()
    {
        QTest::addColumn<int>("lost");
        QTest::newRow("info") << 10;
        QTest::newRow("login") << 12;
        QTest::newRow("dev/set") << 13;
        QTest::newRow("logout") << 14;
    }
    void lostReplyOfASettingsPush()
    {
        QFETCH(int, lost);
        const QString mac = QStringLiteral("00:11:22:00:00:01");
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({MasterLosing(lost)})));
        ClockedScan scan;
        scan.socket.SendProbe();
        QVERIFY(scan.Finished({mac}));

        const QString settings = BuildWirelessSettings(QStringLiteral("20 dBm"), QStringLiteral(" "), QStringLiteral(" "));
        QVERIFY(scan.Sessions().ApplySettings(ParseMac(mac), settings));
        QVERIFY(WaitForDrop(sim));
        const devInfo& device = *scan.Sessions().Find(ParseMac(mac));
        QTRY_COMPARE_WITH_TIMEOUT(sim.Output().count(QStringLiteral("{\"set\"")), 1, 10000);
        QVERIFY(QTest::qWaitFor([&] { return device.settingsPushed; }, 10000));
        scan.now += DeviceSessions::kPushSettle;
        scan.socket.SendProbe();
        QVERIFY(QTest::qWaitFor([&] { return device.push != PushOutcome::None; }, 10000));

        QCOMPARE(device.push, PushOutcome::Applied);
        QCOMPARE(CountRequests(sim, mac, kSettingsPush), 1);
        QCOMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 1);
        // The status session, the push's, and the read-back's.
        QCOMPARE(DistinctRequests(sim, mac, kInfoRequest), 3);
        QCOMPARE(Status(scan.Sessions(), mac.toLatin1().constData()), QStringLiteral("Applied"));
        QCOMPARE(Rows(scan.Sessions()).value(mac).value(8), QStringLiteral("20 / 149(5745) / 40"));
    }

    // With one reply in twenty lost at random, every device of fifty finishes from one probe,
    // each loss mended by a request sent again, or a login started again, in the same session.
    void everyDeviceFinishesDespiteRandomLoss()
    {
        Json::Value devices(Json::arrayValue);
        devices.append(Device("00:11:22:00:01:00", "10.213.0.100", "api-profile-master.json"));
        DevSim sim;
        QVERIFY(sim.Start(devices, {QStringLiteral("--replicate"), QStringLiteral("50"), QStringLiteral("--drop-rate"),
                                    QStringLiteral("0.05")}));
        QStringList macs;
        for (int i = 0; i < 50; ++i)
            macs << QStringLiteral("00:11:22:00:01:%1").arg(i, 2, 16, QLatin1Char('0'));
        ClockedScan scan;
        scan.socket.SendProbe();
        QVERIFY(scan.Finished(macs, 20000));
        QCOMPARE(scan.Sessions().Devices().size(), size_t(50));

        const auto oneSessionEach = [&] {
            return std::all_of(macs.begin(), macs.end(),
                               [&](const QString& mac) { return DistinctRequests(sim, mac, kInfoRequest) == 1; });
        };
        // The simulator's account trails its answers (see above).
        QTRY_VERIFY_WITH_TIMEOUT(oneSessionEach(), 5000);
        const qsizetype losses = sim.Output().count(QStringLiteral("{\"dropped\""));
        QVERIFY(losses > 0);
        QVERIFY(qsizetype(scan.socket.Resends() + scan.sessions.LoginRestarts()) >= losses);
    }
};

QTEST_GUILESS_MAIN(TestSessionsDevSim)
#include "tst_sessionsdevsim.moc"
