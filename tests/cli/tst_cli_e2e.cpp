// halvane-device-cli against simulated devices, as a script runs it: what it prints, what it
// sends and how it exits. Each case starts the program itself.
#include "TestSupport.h"

#include "config/WirelessSettings.h"
#include "recovery/RecoveryService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <set>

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

    // A flood of "inited" answers from fresh MACs neither holds recover past its time-out nor
    // makes it broadcast a command for each: the commands stay within their ration, one per
    // bootloader, the real one among them, and the output is whole.
    void recoverUnderInitedFlood()
    {
        constexpr int kTimeoutSeconds = 3;
        const QStringList arguments{QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                    QStringLiteral("--timeout"), QString::number(kTimeoutSeconds), QStringLiteral("--json")};
        // The same run on a quiet segment: what starting and ending the program costs here.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Cli(arguments, (kTimeoutSeconds + 10) * 1000).exitCode, 1);
        const qint64 quietMs = clock.elapsed();

        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")}),
                          {QStringLiteral("--forge-inited-rate"), QStringLiteral("3000")}));
        clock.restart();
        const Run run = Cli(arguments, (kTimeoutSeconds + 10) * 1000);
        const qint64 elapsedMs = clock.elapsed();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(elapsedMs < std::max<qint64>(quietMs, kTimeoutSeconds * 1000) + 1000,
                 qPrintable(QStringLiteral("%1 ms under the flood, %2 ms without").arg(elapsedMs).arg(quietMs)));

        std::set<QString> told;
        for (const QByteArray& line : run.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            QVERIFY2(!entry.isEmpty(), line.constData());
            if (entry.contains(QLatin1String("url")))
                QVERIFY2(told.insert(entry[QLatin1String("mac")].toString()).second, line.constData());
        }
        QVERIFY(told.count(QStringLiteral("00:1a:2b:3c:4d:01")));
        QVERIFY2(told.size() <= size_t(RecoveryService::kCommandBurst + RecoveryService::kCommandsPerSecond * (kTimeoutSeconds + 1)),
                 qPrintable(QString::number(told.size())));
        QVERIFY2(run.err.contains("Skipped since Start"), run.err.constData());

        // Every command the simulator heard is one that was reported, and none was sent twice.
        const auto isCommand = [](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin cmd", 13)); };
        QVERIFY(sim.WaitForReceived(isCommand, int(told.size())));
        QTest::qWait(300);
        std::set<QByteArray> commanded;
        for (const QByteArray& datagram : sim.Received()) {
            if (isCommand(datagram))
                QVERIFY(commanded.insert(datagram).second);
        }
        QCOMPARE(commanded.size(), told.size());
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
