// halvane-device-cli against simulated devices, as a script runs it: what it prints, what it
// sends and how it exits. Each case starts the program itself.
#include "TestSupport.h"

#include "config/WirelessSettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>

namespace {

const QString kPassword = QStringLiteral("s3cret");

Json::Value Device(const char* mac, const char* ip, const char* profile = "api-profile-master.json")
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    device["password"] = kPassword.toStdString();
    device["profile"] = std::string(HALVANE_TEST_DATA "/") + profile;
    return device;
}

Json::Value Bootloader(const char* mac, const char* ip)
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    return device;
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with the password in $HALVANE_TEST_PASSWORD; standard input is no terminal.
Run Cli(const QStringList& arguments, int timeoutMs = 40000, const QString& language = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
    environment.insert(QStringLiteral("LANG"), language);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(HALVANE_CLI), arguments);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList WithPassword(QStringList arguments)
{
    return arguments << QStringLiteral("--password-env") << QStringLiteral("HALVANE_TEST_PASSWORD");
}

QMap<QString, QString> Statuses(const QByteArray& json)
{
    QMap<QString, QString> statuses;
    for (const QJsonValue& device : QJsonDocument::fromJson(json).array())
        statuses[device[QLatin1String("mac")].toString()] = device[QLatin1String("status")].toString();
    return statuses;
}

} // namespace

class CliEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void adaptersListsTheWiredAdapter()
    {
        const Run run = Cli({QStringLiteral("adapters"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray adapters = QJsonDocument::fromJson(run.out).array();
        bool found = false;
        for (const QJsonValue& adapter : adapters)
            found = found || (adapter[QLatin1String("name")] == QLatin1String("vpc")
                              && adapter[QLatin1String("address")] == PcAddress());
        QVERIFY2(found, run.out.constData());
    }

    // Every device is reported with its status; one that ends in error makes the exit 1.
    void scanReportsEveryDevice_data()
    {
        QTest::addColumn<bool>("withForeignFirmware");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all finish") << false << 0;
        QTest::newRow("one error") << true << 1;
    }
    void scanReportsEveryDevice()
    {
        QFETCH(bool, withForeignFirmware);
        QFETCH(int, exitCode);
        Json::Value devices = JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"),
                                         Device("00:11:22:00:00:02", "10.213.0.22", "api-profile-station.json")});
        if (withForeignFirmware) {
            Json::Value foreign = Device("00:11:22:00:00:03", "10.213.0.23");
            foreign["build"] = "OTHER-VENDOR-1.0";
            devices.append(foreign);
        }
        DevSim sim;
        QVERIFY(sim.Start(devices));
        const Run run = Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                          QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, exitCode);
        QMap<QString, QString> expected{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")},
                                        {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("finish")}};
        if (withForeignFirmware)
            expected[QStringLiteral("00:11:22:00:00:03")] = QStringLiteral("error");
        QCOMPARE(Statuses(run.out), expected);
        // Progress goes to a terminal only.
        QCOMPARE(run.err, QByteArray());
    }

    // A wrong password is "deny"; devices still in their session at the time-out are "pending".
    void scanDenyAndPending()
    {
        Json::Value slow = Device("00:11:22:00:00:02", "10.213.0.22");
        slow["dropReplies"].append(3);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), slow})));
        const Run run = Cli({QStringLiteral("scan"), QStringLiteral("--adapter"), PcAddress(), QStringLiteral("--csv"),
                             QStringLiteral("--timeout"), QStringLiteral("5")});
        QCOMPARE(run.exitCode, 1);
        const QList<QByteArray> lines = run.out.split('\n');
        QVERIFY2(lines.value(0).startsWith("mac,ip,netmask,model,firmware,status,"), run.out.constData());
        QVERIFY2(run.out.contains("00:11:22:00:00:01,10.213.0.21,"), run.out.constData());
        QVERIFY(run.out.contains(",deny,"));
        QVERIFY(run.out.contains(",pending,"));
    }

    // The settings go to the named devices, as the dialog builds them; a MAC that never
    // answered is "not found".
    void configurePushesToTheNamedDevices()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), Device("00:11:22:00:00:02", "10.213.0.22")})));
        const Run run = Cli(WithPassword({QStringLiteral("configure"), QStringLiteral("wireless"), QStringLiteral("--adapter"),
                                          QStringLiteral("vpc"), QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:01"),
                                          QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:09"),
                                          QStringLiteral("--tx-power"), QStringLiteral("20"), QStringLiteral("--timeout"),
                                          QStringLiteral("8"), QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, 1);
        const QJsonArray results = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0][QLatin1String("mac")].toString(), QStringLiteral("00:11:22:00:00:01"));
        QCOMPARE(results[0][QLatin1String("result")].toString(), QStringLiteral("done"));
        QCOMPARE(results[1][QLatin1String("result")].toString(), QStringLiteral("not found"));
        // The dialog's own text for the same choice, and only to the device named.
        const QByteArray settings = BuildWirelessSettings(QStringLiteral("20 dBm"), QStringLiteral(" "), QStringLiteral(" ")).toUtf8();
        const auto pushes = [&](const char* mac) {
            const QByteArray destination = QByteArray::fromHex(QByteArray(mac).replace(':', ""));
            QList<QByteArray> bodies;
            for (const QByteArray& datagram : sim.Received()) {
                if (datagram.mid(14, 6) == destination && datagram.mid(26).startsWith("POST /api/tovmng/1/dev/set?"))
                    bodies << datagram.mid(datagram.indexOf("\r\n\r\n") + 4);
            }
            return bodies;
        };
        QTRY_COMPARE(pushes("00:11:22:00:00:01"), QList<QByteArray>{settings});
        QCOMPARE(pushes("00:11:22:00:00:02"), QList<QByteArray>());
    }

    // Two adapters hold the PC's address, each on a segment of its own with a device there.
    // Named by the adapter, the scan hears that adapter's segment only.
    void scanHearsTheNamedOfTwoAdaptersWithOneAddress_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("heard");
        QTest::newRow("first") << QStringLiteral("vpc") << QStringLiteral("00:11:22:00:00:01");
        QTest::newRow("second") << QStringLiteral("vpc2") << QStringLiteral("00:11:22:00:00:02");
    }
    void scanHearsTheNamedOfTwoAdaptersWithOneAddress()
    {
        QFETCH(QString, adapter);
        QFETCH(QString, heard);
        DevSim first;
        DevSim second(Segment::Second);
        QVERIFY(first.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21")})));
        QVERIFY(second.Start(JsonArray({Device("00:11:22:00:00:02", "10.213.0.22")})));
        const Run run = Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), adapter,
                                          QStringLiteral("--json")}));
        QCOMPARE(Statuses(run.out), (QMap<QString, QString>{{heard, QStringLiteral("finish")}}));
        QCOMPARE(run.exitCode, 0);
    }

    // The adapter loses its address, or its cable, while a command runs: what it has is
    // printed and it ends with 3, a lost link only once it stayed down 3 s. Of the two devices,
    // one has finished and one never answers its session.
    void adapterLostEndsWithResultsSoFar_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("undo");
        const QString removed = QStringLiteral("addr del 10.213.0.1/24 vpc");
        const QString restored = QStringLiteral("addr add 10.213.0.1/24 vpc");
        const QString pulled = QStringLiteral("link vdev down");
        const QString plugged = QStringLiteral("link vdev up");
        QTest::newRow("scan, address removed") << QStringLiteral("scan") << removed << restored;
        QTest::newRow("scan, cable pulled") << QStringLiteral("scan") << pulled << plugged;
        QTest::newRow("recover, cable pulled") << QStringLiteral("recover") << pulled << plugged;
    }
    void adapterLostEndsWithResultsSoFar()
    {
        QFETCH(QString, command);
        QFETCH(QString, change);
        QFETCH(QString, undo);
        const bool scan = command == QLatin1String("scan");
        Json::Value mute = Device("00:11:22:00:00:02", "10.213.0.22");
        for (int request = 1; request <= 200; ++request)
            mute["dropReplies"].append(request);
        DevSim sim;
        QVERIFY(sim.Start(scan ? JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), mute})
                               : JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")})));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(HALVANE_CLI), WithPassword({command, QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                                                 QStringLiteral("--json"), QStringLiteral("--timeout"),
                                                                 QStringLiteral("30")}));
        process.closeWriteChannel();
        // The first device has finished, or the bootloader was commanded.
        QVERIFY(sim.WaitForReceived([scan](const QByteArray& datagram) {
            return scan ? datagram.mid(26).startsWith("GET /api/tovmng/1/user/logout?")
                        : datagram.startsWith(QByteArray("Tolverin cmd", 13));
        }, 1, 15000));
        QElapsedTimer sinceChange;
        sinceChange.start();
        const NetworkChange changed(change, undo);
        QVERIFY(changed.Made());
        QVERIFY(process.waitForFinished(10000));
        if (change.startsWith(QLatin1String("link")))
            QVERIFY2(sinceChange.elapsed() >= 3000, QByteArray::number(sinceChange.elapsed()).constData());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 3);
        const QByteArray out = process.readAllStandardOutput();
        if (scan) {
            QCOMPARE(Statuses(out), (QMap<QString, QString>{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")},
                                                            {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("pending")}}));
        } else {
            const QJsonObject found = QJsonDocument::fromJson(out.split('\n').value(0)).object();
            QCOMPARE(found[QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:01"));
        }
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(err.contains("lost its address"), err.constData());
    }

    // With a MAC, only that bootloader is asked to stop and commanded; --once ends after it.
    void recoverOnceForOneDevice()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30"), Bootloader("00:1a:2b:3c:4d:02", "10.213.0.31")})));
        const Run run = Cli({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                             QStringLiteral("--mac"), QStringLiteral("00:1a:2b:3c:4d:02"), QStringLiteral("--once"),
                             QStringLiteral("--timeout"), QStringLiteral("20"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject found = QJsonDocument::fromJson(run.out.split('\n').value(0)).object();
        QCOMPARE(found[QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:02"));
        QCOMPARE(found[QLatin1String("url")].toString(), QStringLiteral("http://10.213.0.31"));
        QVERIFY(!run.out.contains("00:1a:2b:3c:4d:01"));
        QTRY_VERIFY(sim.WaitForReceived([](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin cmd", 13)); }));
        for (const QByteArray& datagram : sim.Received()) {
            if (datagram.startsWith(QByteArray("Tolverin init", 14)))
                QCOMPARE(datagram.mid(14, 6).toHex(':'), QByteArray("00:1a:2b:3c:4d:02"));
            if (datagram.startsWith(QByteArray("Tolverin cmd", 13)))
                QCOMPARE(datagram.mid(13, 6).toHex(':'), QByteArray("00:1a:2b:3c:4d:02"));
        }
    }

    // --watch streams a record per change until interrupted, and then ends cleanly.
    void watchUntilInterrupted()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21")})));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(HALVANE_CLI), WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"),
                                                                 QStringLiteral("vpc"), QStringLiteral("--watch")}));
        QByteArray out;
        QVERIFY(QTest::qWaitFor([&] {
            out += process.readAllStandardOutput();
            return out.contains("\"status\":\"finish\"");
        }, 15000));
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        out += process.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QVERIFY(lines.size() >= 2); // found, then finished
        for (const QByteArray& line : lines) {
            QJsonParseError error;
            const QJsonObject record = QJsonDocument::fromJson(line, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
            QCOMPARE(record[QLatin1String("mac")].toString(), QStringLiteral("00:11:22:00:00:01"));
        }
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object()[QLatin1String("status")].toString(), QStringLiteral("finish"));
    }

    void exitCodesForBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("no such adapter") << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("eth9")}
                                         << 2 << QByteArray("No adapter is named or addressed eth9");
        QTest::newRow("no such address") << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("10.9.9.9")}
                                         << 2 << QByteArray("10.9.9.9");
        QTest::newRow("unreadable password file")
            << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                           QStringLiteral("--password-file"), QStringLiteral("/nonexistent/password")}
            << 2 << QByteArray("/nonexistent/password");
        QTest::newRow("unset variable") << QStringList{QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                                       QStringLiteral("--password-env"), QStringLiteral("HALVANE_UNSET")}
                                        << 2 << QByteArray("HALVANE_UNSET");
    }
    void exitCodesForBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, says);
        const Run run = Cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(says), run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }

    // Lines for people follow the locale; what programs read does not.
    void chineseLocale()
    {
        const Run run = Cli({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("eth9")}, 10000,
                            QStringLiteral("zh_CN.UTF-8"));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("没有名称或地址为 eth9 的网卡")), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliEndToEndTest)
#include "tst_cli_e2e.moc"
