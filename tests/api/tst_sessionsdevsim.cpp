// Whole sessions against simulated devices across the namespace's veth pair: discovery,
// firmware check, challenge login, status reading or settings push, logout.
#include "../mgmt/MgmtTestSocket.h"
#include "TestSupport.h"

#include "api/DeviceSessions.h"

#include <QTest>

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

// Every row's cells by its MAC text.
QMap<QString, QStringList> Rows(DeviceRowModel& rows)
{
    QMap<QString, QStringList> cells;
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList line;
        for (int column = 0; column < rows.columnCount(); ++column)
            line << rows.data(rows.index(row, column)).toString();
        cells.insert(line[0], line);
    }
    return cells;
}

QString Status(DeviceRowModel& rows, const char* mac)
{
    return Rows(rows).value(QString::fromLatin1(mac)).value(5);
}

// Scans once and waits until every listed device's row shows the status it should end with.
bool ScanUntil(DeviceSessions& sessions, const QMap<QString, QString>& finalStatus)
{
    TolverinBootloaderToolUdpSocket socket(&sessions, kLocalMac, PcAddress());
    sessions.socket = &socket;
    socket.SendProbe();
    const bool reached = QTest::qWaitFor([&] {
        QMap<QString, QString> shown;
        for (auto it = finalStatus.begin(); it != finalStatus.end(); ++it)
            shown.insert(it.key(), Status(sessions.Rows(), it.key().toLatin1().constData()));
        return shown == finalStatus;
    }, 10000);
    // The chain is over only when no request waits for its reply any more.
    const bool settled = QTest::qWaitFor([&] { return socket.msgMap.empty(); }, 5000);
    sessions.socket = nullptr;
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
        DeviceSessions sessions;
        sessions.userName = QStringLiteral("admin");
        sessions.password = QStringLiteral("s3cret");
        QVERIFY(ScanUntil(sessions, {{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("Finish")},
                                     {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("Finish")},
                                     {QStringLiteral("00:11:22:00:00:03"), QStringLiteral("Error")}}));

        const QMap<QString, QStringList> rows = Rows(sessions.Rows());
        QCOMPARE(rows.value(QStringLiteral("00:11:22:00:00:01")),
                 QStringList({QStringLiteral("00:11:22:00:00:01"), QStringLiteral("192.168.1.20 "),
                              QStringLiteral("255.255.255.0 "), QStringLiteral("HX-5AC"), QStringLiteral("2.4.1"),
                              QStringLiteral("Finish"), QStringLiteral("DHCP + Static"), QStringLiteral("A-Master"),
                              QStringLiteral("27 / 149(5745) / 40"), QString::fromUtf8("Linked：2"),
                              QStringLiteral("halvane-link"), QStringLiteral("02:11:22:00:10:01")}));
        QCOMPARE(rows.value(QStringLiteral("00:11:22:00:00:02")),
                 QStringList({QStringLiteral("00:11:22:00:00:02"), QStringLiteral("192.168.1.21 10.10.0.21 "),
                              QStringLiteral("255.255.255.0 255.255.0.0 "), QStringLiteral("HX-5AC"),
                              QStringLiteral("2.4.1"), QStringLiteral("Finish"), QStringLiteral("Static"),
                              QStringLiteral("B-Slave"), QStringLiteral("20 / 149(5745) / 40"),
                              QString::fromUtf8("Signal：-61"), QStringLiteral("halvane-link"),
                              QStringLiteral("02:11:22:00:10:01")}));
        QCOMPARE(rows.value(QStringLiteral("00:11:22:00:00:03")),
                 QStringList({QStringLiteral("00:11:22:00:00:03"), QStringLiteral("10.213.0.13"),
                              QStringLiteral("255.255.255.0"), QString(), QStringLiteral("2.4.1"),
                              QStringLiteral("Error"), QString(), QString(), QString(), QString(), QString(), QString()}));

        // Only the digest travels: the password is in no datagram the devices received.
        QVERIFY(sim.WaitForReceived([](const QByteArray& datagram) { return datagram.contains("/user/logout?token="); }, 2));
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
        DeviceSessions sessions;
        sessions.userName = QStringLiteral("admin");
        sessions.password = password;
        QVERIFY(ScanUntil(sessions, {{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("Deny")},
                                     {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("Deny")},
                                     {QStringLiteral("00:11:22:00:00:03"), QStringLiteral("Error")}}));
        const QStringList master = Rows(sessions.Rows()).value(QStringLiteral("00:11:22:00:00:01"));
        QCOMPARE(master.mid(6), QStringList(6));
        QCOMPARE(sessions.devMap.at(QStringLiteral("00:11:22:00:00:01")).state, 13);
    }

    // Settings go to a device in a session of their own, and its row keeps the status it had.
    void settingsArePushed()
    {
        DevSim sim;
        QVERIFY(sim.Start(ThreeDevices()));
        DeviceSessions sessions;
        sessions.userName = QStringLiteral("admin");
        sessions.password = QStringLiteral("s3cret");
        TolverinBootloaderToolUdpSocket socket(&sessions, kLocalMac, PcAddress());
        sessions.socket = &socket;
        socket.SendProbe();
        const QString station = QStringLiteral("00:11:22:00:00:02");
        QTRY_COMPARE_WITH_TIMEOUT(Status(sessions.Rows(), "00:11:22:00:00:02"), QStringLiteral("Finish"), 10000);
        const QStringList before = Rows(sessions.Rows()).value(station);

        const QString settings = QStringLiteral("{\n   \"wireless\" : {\n      \"txpower\" : \"20\"\n   }\n}\n");
        QVERIFY(sessions.ApplySettings(station, settings));
        QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains(QStringLiteral("{\"set\"")); }, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(socket.msgMap.empty(), 5000);

        Json::Value line;
        const QString output = sim.Output();
        const qsizetype start = output.lastIndexOf(QStringLiteral("{\"set\""));
        QVERIFY(Json::Reader().parse(output.mid(start, output.indexOf(QLatin1Char('\n'), start) - start).toStdString(), line));
        QCOMPARE(line["set"]["mac"].asString(), std::string("00:11:22:00:00:02"));
        QCOMPARE(QString::fromStdString(line["set"]["body"].asString()), settings);
        QCOMPARE(sessions.devMap.at(station).state, 13);
        QCOMPARE(Rows(sessions.Rows()).value(station), before);
        sessions.socket = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestSessionsDevSim)
#include "tst_sessionsdevsim.moc"
