// halvane-device-cli against simulated devices, as a script runs it: what it prints, what it
// sends and how it exits. Each case starts the program itself.
#include "TestSupport.h"

#include "config/NetworkSettings.h"
#include "config/WirelessSettings.h"
#include "platform/DeviceText.h"
#include "recovery/RecoveryService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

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

// Runs the program with the password in $HALVANE_TEST_PASSWORD, as a service or cron runs it:
// in a session of its own, without a terminal to prompt on, whether or not the tests have one.
Run Cli(const QStringList& arguments, int timeoutMs = 40000, const QString& language = QStringLiteral("C.UTF-8"))
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
    environment.insert(QStringLiteral("HALVANE_EMPTY_PASSWORD"), QString());
    environment.insert(QStringLiteral("LANG"), language);
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral(HALVANE_CLI), arguments);
    process.closeWriteChannel();
    Run run;
    // The event loop runs meanwhile: the simulator reports what it receives, and would stall
    // while nobody reads it.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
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

// An empty password, given on purpose.
QStringList WithEmptyPassword(QStringList arguments)
{
    return arguments << QStringLiteral("--password-file") << QStringLiteral("/dev/null");
}

// The program on a pseudo-terminal of its own, as a person at a terminal runs it: standard
// input, output and error are the terminal, the controlling terminal of its session, so that
// Ctrl-C reaches it through the terminal driver as a keystroke does.
class OnTerminal {
public:
    // With a language, in that locale and with the test's password in $HALVANE_TEST_PASSWORD.
    // With `input`, standard input is a pipe that holds it, as in `echo | command`.
    explicit OnTerminal(const QStringList& arguments, const QString& language = {},
                        const std::optional<QByteArray>& input = std::nullopt)
    {
        if (!language.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
            environment.insert(QStringLiteral("LANG"), language);
            process.setProcessEnvironment(environment);
        }
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        const bool piped = input.has_value();
        process.setChildProcessModifier([master = master, slave = slave, piped] {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            if (!piped)
                ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            ::close(slave);
            ::close(master);
        });
        process.start(QStringLiteral(HALVANE_CLI), arguments);
        if (input) {
            process.write(*input);
            process.closeWriteChannel();
        }
    }
    ~OnTerminal()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        ::close(master);
        ::close(slave);
    }
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // What the terminal showed so far, once `text` is among it (or the time is up).
    QByteArray WaitForShown(const QByteArray& text, int timeoutMs = 10000)
    {
        (void)QTest::qWaitFor(
            [&] {
                char buffer[4096];
                for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
                    shown.append(buffer, got);
                return shown.contains(text);
            },
            timeoutMs);
        return shown;
    }
    void Type(const QByteArray& keys)
    {
        QCOMPARE(::write(master, keys.constData(), size_t(keys.size())), ssize_t(keys.size()));
    }
    bool Echoes() const
    {
        termios mode{};
        return ::tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }

    QProcess process;
    QByteArray shown;

private:
    int master = -1;
    int slave = -1;
};

// A file with `text` in it, for --plan; it goes with the object.
std::unique_ptr<QTemporaryFile> PlanFile(const QByteArray& text)
{
    auto file = std::make_unique<QTemporaryFile>();
    if (file->open()) {
        file->write(text);
        file->flush();
    }
    return file;
}

// Three devices, listed out of MAC order, each with other fields.
const QByteArray kPlan = "mac,ip,netmask,gateway,dns,remote,server\n"
                         "00:11:22:00:00:03,10.213.0.53,255.255.255.0,10.213.0.1,,,\n"
                         "00:11:22:00:00:01,10.213.0.51,255.255.255.0,,10.213.0.1,enable,10.213.0.9\n"
                         "00:11:22:00:00:02,10.213.0.52,255.255.0.0,,,disable,\n";

// What each device of kPlan is to receive, in the plan's order: the Config Network dialog's
// text for its fields.
QList<QPair<QString, QByteArray>> PlannedTexts()
{
    const QString blank = QStringLiteral("0.0.0.0");
    const auto text = [](const NetworkSettings& settings) { return BuildNetworkSettings(settings).toUtf8(); };
    return {
        {QStringLiteral("00:11:22:00:00:03"), text({QStringLiteral("10.213.0.53"),
                                                    QStringLiteral("255.255.255.0"),
                                                    QStringLiteral("10.213.0.1"),
                                                    blank,
                                                    false,
                                                    false,
                                                    {}})},
        {QStringLiteral("00:11:22:00:00:01"),
         text({QStringLiteral("10.213.0.51"), QStringLiteral("255.255.255.0"), blank, QStringLiteral("10.213.0.1"),
               true, true, QStringLiteral("10.213.0.9")})},
        {QStringLiteral("00:11:22:00:00:02"),
         text({QStringLiteral("10.213.0.52"), QStringLiteral("255.255.0.0"), blank, blank, true, false, {}})},
    };
}

// The settings texts the simulator received, by device.
QMap<QString, QList<QByteArray>> SettingsReceived(DevSim& sim)
{
    QMap<QString, QList<QByteArray>> received;
    for (const QString& line : sim.Output().split(u'\n')) {
        const QJsonObject set = QJsonDocument::fromJson(line.toUtf8()).object()[QLatin1String("set")].toObject();
        if (!set.isEmpty())
            received[set[QLatin1String("mac")].toString()] << set[QLatin1String("body")].toString().toUtf8();
    }
    return received;
}

// The program running while the test changes the network under it; password in
// $HALVANE_TEST_PASSWORD, standard input no terminal.
class Background {
public:
    explicit Background(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(HALVANE_CLI), arguments);
        process.closeWriteChannel();
    }
    ~Background()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool Running() const { return process.state() == QProcess::Running; }
    // Waits for the end (the event loop runs meanwhile, for the simulator's reports); false
    // when it has not ended in time.
    bool Finish(int timeoutMs)
    {
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs))
            return false;
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        out = process.readAllStandardOutput();
        err = process.readAllStandardError();
        return true;
    }

    int exitCode = -1;
    QByteArray out;
    QByteArray err;

private:
    QProcess process;
};

// Changes to the network, undone in the reverse order by Now() or at the latest at the end.
class Undo {
public:
    ~Undo() { Now(); }
    bool Change(const QString& change, const QString& undo)
    {
        if (!ChangeNetwork(change))
            return false;
        undos.prepend(undo);
        return true;
    }
    void Now()
    {
        for (const QString& undo : std::exchange(undos, {}))
            ChangeNetwork(undo);
    }

private:
    QStringList undos;
};

// recover --json's lines that say a bootloader was told (its answers to the command are lines too).
QList<QJsonObject> ToldLines(const QByteArray& out)
{
    QList<QJsonObject> told;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.contains(QLatin1String("url")))
            told << entry;
    }
    return told;
}

QMap<QString, QString> Statuses(const QByteArray& json)
{
    QMap<QString, QString> statuses;
    for (const QJsonValue& device : QJsonDocument::fromJson(json).array())
        statuses[device[QLatin1String("mac")].toString()] = device[QLatin1String("status")].toString();
    return statuses;
}

// How long a radio's bootloader answers after its power, and its link, came on.
constexpr int kBootWindowMs = 2000;

bool LinkUp()
{
    QFile state(QStringLiteral("/sys/class/net/vpc/operstate"));
    return state.open(QIODevice::ReadOnly) && state.readAll().trimmed() == "up";
}

} // namespace

class CliEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        REQUIRE_PRIVATE_NETNS();
        // The namespace was made a moment ago: a radio's link that came up after the simulator
        // started counts as just powered up, and its bootloader answers while a case wants it
        // quiet, until its boot window has passed.
        QTRY_VERIFY(LinkUp());
        QTest::qWait(kBootWindowMs + 500);
    }

    void adaptersListsTheWiredAdapter()
    {
        const Run run = Cli({QStringLiteral("adapters"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray adapters = QJsonDocument::fromJson(run.out).array();
        bool found = false;
        for (const QJsonValue& adapter : adapters)
            found = found
                    || (adapter[QLatin1String("name")] == QLatin1String("vpc")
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
        const Run run = Cli(WithPassword(
            {QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"), QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, exitCode);
        QMap<QString, QString> expected{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")},
                                        {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("finish")}};
        if (withForeignFirmware)
            expected[QStringLiteral("00:11:22:00:00:03")] = QStringLiteral("error");
        QCOMPARE(Statuses(run.out), expected);
        // Progress goes to a terminal only.
        QCOMPARE(run.err, QByteArray());
    }

    // Chosen fields in the order named, with or without their header, for a script to read as
    // nmcli -t -f or systemctl --no-legend give them; the records' values, whatever the language.
    void fieldsAndHeader_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        const QStringList scan =
            WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc")});
        QTest::newRow("table, fields") << scan
                                              + QStringList{QStringLiteral("--fields"),
                                                            QStringLiteral("status,mac,signal,adapter")}
                                       << QByteArray("status\tmac\tsignal\tadapter\n"
                                                     "finish\t00:11:22:00:00:02\t-61\tvpc\n"
                                                     "finish\t00:11:22:00:00:01\t\tvpc\n\n");
        QTest::newRow("table, no header")
            << scan + QStringList{QStringLiteral("--no-header"), QStringLiteral("--fields"), QStringLiteral("mac,role")}
            << QByteArray("00:11:22:00:00:02\tstation\n00:11:22:00:00:01\tmaster\n");
        QTest::newRow("CSV, fields") << scan
                                            + QStringList{QStringLiteral("--csv"), QStringLiteral("--fields"),
                                                          QStringLiteral("mac,ssid")}
                                     << QByteArray("mac,ssid\r\n00:11:22:00:00:01,halvane-link\r\n"
                                                   "00:11:22:00:00:02,halvane-link\r\n");
        QTest::newRow("CSV, no header") << scan
                                               + QStringList{QStringLiteral("--csv"), QStringLiteral("--no-header"),
                                                             QStringLiteral("--fields"), QStringLiteral("mac")}
                                        << QByteArray("00:11:22:00:00:01\r\n00:11:22:00:00:02\r\n");
    }
    void fieldsAndHeader()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"),
                                     Device("00:11:22:00:00:02", "10.213.0.22", "api-profile-station.json")})));
        // In Chinese, so that a text for people would show.
        const Run run = Cli(arguments, 40000, QStringLiteral("zh_CN.UTF-8"));
        QCOMPARE(run.exitCode, 0);
        // The table lists the newest device first, and which of two answered first is chance.
        QList<QByteArray> lines = run.out.split('\n');
        QList<QByteArray> expected = out.split('\n');
        if (!arguments.contains(QStringLiteral("--no-header")))
            QCOMPARE(lines.value(0), expected.value(0));
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(lines, expected);
    }

    // The adapters' table: its header in the user's language, or the fields named alone.
    void adaptersFieldsAndHeader()
    {
        const Run table = Cli({QStringLiteral("adapters")}, 10000, QStringLiteral("zh_CN.UTF-8"));
        QCOMPARE(table.exitCode, 0);
        QVERIFY2(table.out.startsWith("地址\t网卡\t描述\tMAC地址\t连接\n"), table.out.constData());
        const Run fields = Cli({QStringLiteral("adapters"), QStringLiteral("--no-header"), QStringLiteral("--fields"),
                                QStringLiteral("name,address")});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY2(fields.out.split('\n').contains("vpc\t" + PcAddress().toUtf8()), fields.out.constData());
        QVERIFY(!fields.out.contains("name"));
    }

    // A wrong password is "deny"; devices still in their session at the time-out are "pending".
    void scanDenyAndPending()
    {
        // Every reply from the login on is lost, however often the login starts again.
        Json::Value slow = Device("00:11:22:00:00:02", "10.213.0.22");
        for (int request = 3; request <= 100; ++request)
            slow["dropReplies"].append(request);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), slow})));
        const Run run =
            Cli(WithEmptyPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), PcAddress(),
                                   QStringLiteral("--csv"), QStringLiteral("--timeout"), QStringLiteral("5")}));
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
        QVERIFY(sim.Start(
            JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), Device("00:11:22:00:00:02", "10.213.0.22")})));
        const Run run = Cli(WithPassword(
            {QStringLiteral("configure"), QStringLiteral("wireless"), QStringLiteral("--adapter"),
             QStringLiteral("vpc"), QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:01"),
             QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:09"), QStringLiteral("--tx-power"),
             QStringLiteral("20"), QStringLiteral("--timeout"), QStringLiteral("20"), QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, 1);
        const QJsonArray results = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0][QLatin1String("mac")].toString(), QStringLiteral("00:11:22:00:00:01"));
        QCOMPARE(results[0][QLatin1String("result")].toString(), QStringLiteral("applied"));
        QCOMPARE(results[1][QLatin1String("result")].toString(), QStringLiteral("not found"));
        // The dialog's own text for the same choice, and only to the device named.
        const QByteArray settings =
            BuildWirelessSettings(QStringLiteral("20 dBm"), QStringLiteral(" "), QStringLiteral(" ")).toUtf8();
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

    // Each push is proven by reading its device back: applied once where it took, after a lost
    // dev/set reply (not pushed again) and after a lost dev/set (pushed again), and by a radio
    // that restarts its network on the new address; not applied, naming the field, by a radio
    // that ignores its address; gone when the radio is never heard again. The command ends at
    // its time-out only for the one gone, and exits 1 since not every push applied.
    void configureProvesEachPush()
    {
        const auto device = [](const char* mac, const char* member, const Json::Value& value) {
            Json::Value radio = Device(mac, "10.213.0.21");
            if (member)
                radio[member] = value;
            return radio;
        };
        Json::Value ignoreIp(Json::arrayValue);
        ignoreIp.append("ip");
        Json::Value fourteenth(Json::arrayValue);
        fourteenth.append(13);
        Json::Value devices = JsonArray({device("00:11:22:00:00:01", nullptr, {}),
                                         device("00:11:22:00:00:02", "dropReplies", fourteenth),
                                         device("00:11:22:00:00:03", "loseRequests", fourteenth),
                                         device("00:11:22:00:00:04", "restartAfterSet", 3),
                                         device("00:11:22:00:00:05", "ignore", ignoreIp),
                                         device("00:11:22:00:00:06", "silentAfterSet", 600)});
        for (Json::Value& radio : devices)
            radio["ip"] = "10.213.0.2" + radio["mac"].asString().substr(16);
        DevSim sim;
        QVERIFY(sim.Start(devices));
        // Each radio its own address in another subnet than the PC's.
        const auto plan = PlanFile("mac,ip,netmask\n"
                                   "00:11:22:00:00:01,10.9.0.1,255.255.0.0\n"
                                   "00:11:22:00:00:02,10.9.0.2,255.255.0.0\n"
                                   "00:11:22:00:00:03,10.9.0.3,255.255.0.0\n"
                                   "00:11:22:00:00:04,10.9.0.4,255.255.0.0\n"
                                   "00:11:22:00:00:05,10.9.0.5,255.255.0.0\n"
                                   "00:11:22:00:00:06,10.9.0.6,255.255.0.0\n");
        const Run run = Cli(WithPassword({QStringLiteral("configure"), QStringLiteral("network"),
                                          QStringLiteral("--adapter"), QStringLiteral("vpc"), QStringLiteral("--plan"),
                                          plan->fileName(), QStringLiteral("--timeout"), QStringLiteral("40"),
                                          QStringLiteral("--json")}),
                            90000);
        QCOMPARE(run.exitCode, 1);
        QMap<QString, QJsonObject> results;
        for (const QJsonValue& entry : QJsonDocument::fromJson(run.out).array())
            results[entry[QLatin1String("mac")].toString()] = entry.toObject();
        const QString applied = QStringLiteral("applied");
        for (const char* mac : {"00:11:22:00:00:01", "00:11:22:00:00:02", "00:11:22:00:00:03", "00:11:22:00:00:04"})
            QCOMPARE(results.value(QLatin1String(mac))[QLatin1String("result")].toString(), applied);
        QCOMPARE(results.value(QStringLiteral("00:11:22:00:00:05")),
                 (QJsonObject{{QStringLiteral("mac"), QStringLiteral("00:11:22:00:00:05")},
                              {QStringLiteral("result"), QStringLiteral("not applied")},
                              {QStringLiteral("field"), QStringLiteral("ip")},
                              {QStringLiteral("pushed"), QStringLiteral("10.9.0.5")},
                              {QStringLiteral("read"), QStringLiteral("192.168.1.20")}}));
        QCOMPARE(results.value(QStringLiteral("00:11:22:00:00:06"))[QLatin1String("result")].toString(),
                 QStringLiteral("gone"));

        // No radio applied a push twice; the one whose dev/set was lost heard the second.
        // The simulator's account may trail its answers.
        QTRY_COMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 6);
        QCOMPARE(sim.Output().count(QStringLiteral("\"count\":2")), 0);
        QCOMPARE(SettingsReceived(sim).value(QStringLiteral("00:11:22:00:00:03")).size(), 1);
        QCOMPARE(SettingsReceived(sim).value(QStringLiteral("00:11:22:00:00:02")).size(), 1);
    }

    // A push of what no read shows is unconfirmed; without the read-back a push ends with its
    // dev/set's reply, at once: answered, or unanswered ten seconds on. Only a push that
    // applied, or without the read-back one that was answered, exits 0.
    void configureWithoutAReadableField_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("distance alone") << QStringList{QStringLiteral("--distance"), QStringLiteral("3000")}
                                        << QStringLiteral("unconfirmed") << 1;
        QTest::newRow("power, not read back")
            << QStringList{QStringLiteral("--tx-power"), QStringLiteral("20"), QStringLiteral("--no-verify")}
            << QStringLiteral("answered") << 0;
    }
    void configureWithoutAReadableField()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, result);
        QFETCH(int, exitCode);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21")})));
        QElapsedTimer took;
        took.start();
        const Run run = Cli(WithPassword(QStringList{QStringLiteral("configure"), QStringLiteral("wireless"),
                                                     QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                                     QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:01"),
                                                     QStringLiteral("--timeout"), QStringLiteral("40"),
                                                     QStringLiteral("--json")}
                                         + options),
                            60000);
        QVERIFY2(took.elapsed() < 25000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QJsonDocument::fromJson(run.out).array().at(0)[QLatin1String("result")].toString(), result);
        QTRY_COMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 1);
    }

    // A device whose challenge reply has no result ends in error at once: the scan does not
    // wait for it until its time-out.
    void challengeWithoutResultIsAnError()
    {
        Json::Value stalled = Device("00:11:22:00:00:02", "10.213.0.22");
        stalled["faults"].append("challenge-without-result");
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), stalled})));
        QElapsedTimer took;
        took.start();
        const Run run =
            Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                              QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("--json")}));
        QVERIFY2(took.elapsed() < 20000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(Statuses(run.out),
                 (QMap<QString, QString>{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")},
                                         {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("error")}}));
    }

    // A scan writes what it found as an address plan, each device with its first address; two
    // radios that report one address are written as they are, and the plan is then refused
    // naming the line to edit, before anything is sent.
    void scanWritesAnAddressPlan()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"),
                                     Device("00:11:22:00:00:02", "10.213.0.22", "api-profile-station.json"),
                                     Device("00:11:22:00:00:03", "10.213.0.23")})));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plan.csv"));
        const Run run = Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                          QStringLiteral("--plan-out"), path, QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, 0);
        QFile plan(path);
        QVERIFY(plan.open(QIODevice::ReadOnly));
        QCOMPARE(plan.readAll(), QByteArray("mac,ip,netmask\r\n"
                                            "00:11:22:00:00:01,192.168.1.20,255.255.255.0\r\n"
                                            "00:11:22:00:00:02,192.168.1.21,255.255.255.0\r\n"
                                            "00:11:22:00:00:03,192.168.1.20,255.255.255.0\r\n"));

        const Run refused = Cli(WithPassword({QStringLiteral("configure"), QStringLiteral("network"),
                                              QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                              QStringLiteral("--plan"), path}));
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("line 4: The IP address 192.168.1.20 is on line 2 already"),
                 refused.err.constData());
        QCOMPARE(SettingsReceived(sim), (QMap<QString, QList<QByteArray>>()));
    }

    // One address for several devices is refused before anything is sent, unless asked for.
    void oneAddressForSeveralDevices()
    {
        DevSim sim;
        QVERIFY(sim.Start(
            JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), Device("00:11:22:00:00:02", "10.213.0.22")})));
        const QStringList arguments{QStringLiteral("configure"), QStringLiteral("network"),
                                    QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                    QStringLiteral("--mac"),     QStringLiteral("00:11:22:00:00:01"),
                                    QStringLiteral("--mac"),     QStringLiteral("00:11:22:00:00:02"),
                                    QStringLiteral("--ip"),      QStringLiteral("10.213.0.77"),
                                    QStringLiteral("--json")};
        const Run refused = Cli(WithPassword(arguments));
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("All 2 devices would get the IP address 10.213.0.77"), refused.err.constData());
        QCOMPARE(refused.out, QByteArray());
        QTest::qWait(500);
        QCOMPARE(sim.Received(), QList<QByteArray>());

        const Run run = Cli(WithPassword(arguments + QStringList{QStringLiteral("--same-address")}));
        QCOMPARE(run.exitCode, 0);
        QTRY_COMPARE(SettingsReceived(sim).size(), 2);
        for (const QList<QByteArray>& texts : SettingsReceived(sim))
            QVERIFY(texts.value(0).contains("\"ip\" : \"10.213.0.77\""));
    }

    // Each device of a plan gets its own settings, the dialog's text for its line, and the
    // outcomes come in the plan's order, as configure reports them.
    void planGivesEachDeviceItsOwnSettings_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("for people") << false;
        QTest::newRow("JSON") << true;
    }
    void planGivesEachDeviceItsOwnSettings()
    {
        QFETCH(bool, json);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"),
                                     Device("00:11:22:00:00:02", "10.213.0.22", "api-profile-station.json"),
                                     Device("00:11:22:00:00:03", "10.213.0.23")})));
        const auto plan = PlanFile(kPlan);
        QStringList arguments{QStringLiteral("configure"), QStringLiteral("network"), QStringLiteral("--adapter"),
                              QStringLiteral("vpc"),       QStringLiteral("--plan"),  plan->fileName()};
        if (json)
            arguments << QStringLiteral("--json");
        const Run run = Cli(WithPassword(arguments), 60000);
        QCOMPARE(run.exitCode, 0);
        QByteArray expected;
        QJsonArray expectedJson;
        for (const auto& [mac, text] : PlannedTexts()) {
            expected += mac.toUtf8() + "\tapplied\n";
            expectedJson.append(
                QJsonObject{{QStringLiteral("mac"), mac}, {QStringLiteral("result"), QStringLiteral("applied")}});
        }
        if (json)
            QCOMPARE(QJsonDocument::fromJson(run.out).array(), expectedJson);
        else
            QCOMPARE(run.out, expected);
        QMap<QString, QList<QByteArray>> texts;
        for (const auto& [mac, text] : PlannedTexts())
            texts[mac] = {text};
        // The simulator's account may trail its answers.
        QTRY_COMPARE(SettingsReceived(sim), texts);
    }

    // A dry run prints each device's text exactly as it would go out, and sends nothing.
    void planDryRun_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("for people") << false;
        QTest::newRow("JSON") << true;
    }
    void planDryRun()
    {
        QFETCH(bool, json);
        DevSim sim;
        QVERIFY(sim.Start(
            JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), Device("00:11:22:00:00:03", "10.213.0.23")})));
        const auto plan = PlanFile(kPlan);
        QStringList arguments{QStringLiteral("configure"), QStringLiteral("network"), QStringLiteral("--adapter"),
                              QStringLiteral("vpc"),       QStringLiteral("--plan"),  plan->fileName(),
                              QStringLiteral("--dry-run")};
        if (json)
            arguments << QStringLiteral("--json");
        const Run run = Cli(WithPassword(arguments));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QByteArray expected;
        QJsonArray expectedJson;
        for (const auto& [mac, text] : PlannedTexts()) {
            expected += (expected.isEmpty() ? "" : "\n") + mac.toUtf8() + '\n' + text;
            expectedJson.append(
                QJsonObject{{QStringLiteral("mac"), mac}, {QStringLiteral("settings"), QString::fromUtf8(text)}});
        }
        if (json)
            QCOMPARE(QJsonDocument::fromJson(run.out).array(), expectedJson);
        else
            QCOMPARE(run.out, expected);
        QTest::qWait(1000);
        QCOMPARE(sim.Received(), QList<QByteArray>());
    }

    // A plan at fault is refused whole, before anything is sent, with the line at fault.
    void planRefusedSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QStringList>("beside");
        QTest::addColumn<QByteArray>("says");
        const QByteArray header = "mac,ip,netmask\n";
        const QByteArray first = "00:11:22:00:00:01,10.213.0.51,255.255.255.0\n";
        QTest::newRow("a MAC twice") << header + first + "00:11:22:00:00:02,10.213.0.52,255.255.255.0\n" + first
                                     << QStringList()
                                     << QByteArray(", line 4: The MAC address 00:11:22:00:00:01 is on line 2 already.");
        QTest::newRow("two devices, one address")
            << header + first + "00:11:22:00:00:02,10.213.0.51,255.255.255.0\n"
            << QStringList() << QByteArray(", line 3: The IP address 10.213.0.51 is on line 2 already");
        QTest::newRow("a malformed address")
            << header + first + "00:11:22:00:00:02,10.213.0.5x,255.255.255.0\n"
            << QStringList() << QByteArray(", line 3: Not an IPv4 address: 10.213.0.5x");
        QTest::newRow("an unknown column")
            << QByteArray("mac,ip,netmask,vlan\n00:11:22:00:00:01,10.213.0.51,255.255.255.0,7\n") << QStringList()
            << QByteArray(", line 1: Unknown column vlan");
        QTest::newRow("a device named beside the plan")
            << header + first << QStringList{QStringLiteral("--mac"), QStringLiteral("00:11:22:00:00:02")}
            << QByteArray("--plan cannot be used with --mac");
    }
    void planRefusedSendsNothing()
    {
        QFETCH(QByteArray, plan);
        QFETCH(QStringList, beside);
        QFETCH(QByteArray, says);
        DevSim sim;
        QVERIFY(sim.Start(
            JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), Device("00:11:22:00:00:02", "10.213.0.22")})));
        const auto file = PlanFile(plan);
        const Run run = Cli(WithPassword(QStringList{QStringLiteral("configure"), QStringLiteral("network"),
                                                     QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                                     QStringLiteral("--plan"), file->fileName()}
                                         + beside));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(says), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QTest::qWait(1000);
        QCOMPARE(sim.Received(), QList<QByteArray>());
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
        const Run run =
            Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), adapter, QStringLiteral("--json")}));
        QCOMPARE(Statuses(run.out), (QMap<QString, QString>{{heard, QStringLiteral("finish")}}));
        QCOMPARE(run.exitCode, 0);
    }

    // --adapter all scans each adapter once (vpc2, with two addresses, too) in one run; every
    // record names its adapter, a device heard on both is listed under each, and a station
    // links to the master on its own adapter's segment.
    void everyAdapterAtOnce_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("scan, JSON") << QStringList{QStringLiteral("scan"), QStringLiteral("--json")};
        QTest::newRow("scan, CSV") << QStringList{QStringLiteral("scan"), QStringLiteral("--csv")};
        QTest::newRow("links") << QStringList{QStringLiteral("links"), QStringLiteral("--json")};
    }
    void everyAdapterAtOnce()
    {
        QFETCH(QStringList, arguments);
        const Json::Value both = Device("00:11:22:00:00:03", "10.213.0.23", "api-profile-station.json");
        DevSim first;
        DevSim second(Segment::Second);
        QVERIFY(first.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), both})));
        QVERIFY(second.Start(JsonArray({Device("00:11:22:00:00:02", "10.213.0.22"), both})));
        const Run run = Cli(WithPassword(arguments << QStringLiteral("--adapter") << QStringLiteral("all")));
        QVERIFY2(run.exitCode == 0, run.out.constData());

        const auto named = [](const QJsonValue& record) {
            return record[QLatin1String("mac")].toString() + QLatin1Char(' ')
                   + record[QLatin1String("adapter")].toString();
        };
        QStringList listed;
        if (arguments.first() == QLatin1String("links")) {
            for (const QJsonValue& link : QJsonDocument::fromJson(run.out)[QLatin1String("links")].toArray()) {
                QStringList stations;
                for (const QJsonValue& station : link[QLatin1String("stations")].toArray())
                    stations << named(station);
                listed << named(link[QLatin1String("master")]) + QStringLiteral(": ") + stations.join(u',');
            }
            QCOMPARE(listed, (QStringList{QStringLiteral("00:11:22:00:00:01 vpc: 00:11:22:00:00:03 vpc"),
                                          QStringLiteral("00:11:22:00:00:02 vpc2: 00:11:22:00:00:03 vpc2")}));
            return;
        }
        if (arguments.contains(QStringLiteral("--csv"))) {
            const QList<QByteArray> lines = run.out.trimmed().split('\n');
            const qsizetype adapter = lines.first().trimmed().split(',').indexOf("adapter");
            QVERIFY2(adapter > 0, run.out.constData());
            for (const QByteArray& line : lines.mid(1)) {
                const QString cells = QString::fromUtf8(line).trimmed();
                listed << cells.section(u',', 0, 0) + QLatin1Char(' ') + cells.section(u',', adapter, adapter);
            }
        } else {
            for (const QJsonValue& record : QJsonDocument::fromJson(run.out).array())
                listed << named(record);
        }
        // In MAC order, a device heard on both adapters once for each.
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("00:11:22:00:00:01 vpc"), QStringLiteral("00:11:22:00:00:02 vpc2"),
                              QStringLiteral("00:11:22:00:00:03 vpc"), QStringLiteral("00:11:22:00:00:03 vpc2")}));
    }

    // The metrics file as Prometheus's own client reads it: series for the devices whose
    // session finished, with the simulator's values, a hostile SSID as a label that cannot
    // break the file, none for a refused, a foreign or a forged MAC, the scan's counts as its
    // list has them; the old file replaced whole, with nothing left beside it.
    void metricsFile()
    {
        const QString ssid = QStringLiteral("x\x1b[2J\"q\\b\n\r\u009b31m\u202egpj");
        Json::Value station = Device("00:11:22:00:00:03", "10.213.0.23", "api-profile-station.json");
        station["profile"] = ReadTestJson(QStringLiteral("api-profile-station.json"));
        station["profile"]["/api/tovmng/1/dev/get?path=wlan.vif"]["result"][0]["ssid"] = ssid.toStdString();
        Json::Value foreign = Device("00:11:22:00:00:04", "10.213.0.24");
        foreign["build"] = "OTHER-VENDOR-1.0";
        Json::Value refused = Device("00:11:22:00:00:05", "10.213.0.25");
        refused["password"] = "other";
        DevSim first;
        DevSim second(Segment::Second);
        QVERIFY(first.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), station, foreign, refused}),
                            {QStringLiteral("--forge"), QStringLiteral("2")}));
        QVERIFY(second.Start(JsonArray({station})));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("halvane.prom"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("# an older scan's\n");
        old.close();

        constexpr int kTimeoutSeconds = 6;
        const Run run = Cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("all"),
                                          QStringLiteral("--timeout"), QString::number(kTimeoutSeconds),
                                          QStringLiteral("--json"), QStringLiteral("--metrics-file"), path}));
        QCOMPARE(run.exitCode, 1); // refused, foreign and forged devices
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("halvane.prom")});
        QProcess reader;
        reader.start(QStringLiteral(HALVANE_READ_METRICS), {path});
        QVERIFY(reader.waitForFinished(20000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());

        // Series of each metric by MAC (and adapter, for the info); the labels of the info.
        QMap<QString, QMap<QString, double>> values;
        QMap<QString, QJsonObject> info;
        for (const QJsonValue& sample : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
            QCOMPARE(sample[QLatin1String("type")].toString(), QStringLiteral("gauge"));
            const QJsonObject labels = sample[QLatin1String("labels")].toObject();
            const QString name = sample[QLatin1String("name")].toString();
            QString key = labels[QLatin1String("mac")].toString() + labels[QLatin1String("status")].toString();
            if (name == QLatin1String("halvane_device_info")) {
                key += QLatin1Char(' ') + labels[QLatin1String("adapter")].toString();
                info[key] = labels;
            }
            QVERIFY2(!values[name].contains(key), qPrintable(name + QLatin1Char(' ') + key));
            values[name][key] = sample[QLatin1String("value")].toDouble();
        }
        const QString master = QStringLiteral("00:11:22:00:00:01");
        const QString linked = QStringLiteral("00:11:22:00:00:03");
        using Series = QMap<QString, double>;
        QCOMPARE(values.take(QStringLiteral("halvane_device_info")), (Series{{master + QStringLiteral(" vpc"), 1},
                                                                             {linked + QStringLiteral(" vpc"), 1},
                                                                             {linked + QStringLiteral(" vpc2"), 1}}));
        const auto labels = [](const QString& mac, const QString& ssid, const QString& role, const QString& adapter) {
            return QJsonObject{{QStringLiteral("mac"), mac},
                               {QStringLiteral("model"), QStringLiteral("HX-5AC")},
                               {QStringLiteral("firmware"), QStringLiteral("2.4.1")},
                               {QStringLiteral("ssid"), ssid},
                               {QStringLiteral("role"), role},
                               {QStringLiteral("adapter"), adapter}};
        };
        QCOMPARE(info.value(master + QStringLiteral(" vpc")),
                 labels(master, QStringLiteral("halvane-link"), QStringLiteral("master"), QStringLiteral("vpc")));
        QCOMPARE(info.value(linked + QStringLiteral(" vpc2")),
                 labels(linked, EscapeForTerminal(ssid), QStringLiteral("station"), QStringLiteral("vpc2")));
        // A device heard on both adapters has its readings once.
        QCOMPARE(values.take(QStringLiteral("halvane_station_signal_dbm")), (Series{{linked, -61}}));
        QCOMPARE(values.take(QStringLiteral("halvane_master_stations")), (Series{{master, 2}}));
        QCOMPARE(values.take(QStringLiteral("halvane_radio_channel")), (Series{{master, 149}, {linked, 149}}));
        QCOMPARE(values.take(QStringLiteral("halvane_radio_frequency_hertz")),
                 (Series{{master, 5745e6}, {linked, 5745e6}}));
        QCOMPARE(values.take(QStringLiteral("halvane_radio_tx_power_dbm")), (Series{{master, 27}, {linked, 20}}));

        Series statuses{{QStringLiteral("finish"), 0},
                        {QStringLiteral("error"), 0},
                        {QStringLiteral("deny"), 0},
                        {QStringLiteral("pending"), 0}};
        for (const QJsonValue& record : QJsonDocument::fromJson(run.out).array())
            statuses[record[QLatin1String("status")].toString()] += 1;
        QCOMPARE(statuses.value(QStringLiteral("finish")), 3.0);
        QCOMPARE(statuses.value(QStringLiteral("error")), 1.0);
        QCOMPARE(statuses.value(QStringLiteral("deny")), 1.0);
        QVERIFY(statuses.value(QStringLiteral("pending")) >= 2);
        QCOMPARE(values.take(QStringLiteral("halvane_scan_devices")), statuses);
        const double seconds = values.take(QStringLiteral("halvane_scan_duration_seconds")).value(QString());
        QVERIFY2(seconds >= kTimeoutSeconds - 1 && seconds < kTimeoutSeconds + 2, qPrintable(QString::number(seconds)));
        QCOMPARE(values.keys(), QStringList());
    }

    // A metrics file that cannot be written is said so, with an exit code of its own.
    void metricsFileNotWritten()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("missing/halvane.prom"));
        const Run run = Cli(
            WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                          QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--metrics-file"), path}));
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.err.startsWith("The file could not be saved:\n" + path.toUtf8()), run.err.constData());
    }

    // A link at the metrics file's name, as another user could plant in a shared folder for a
    // scan run as root to write through: the name becomes a plain file of metrics, and the
    // file the link pointed to, in a folder closed to others, stays as it was.
    void metricsFileReplacesALink()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path())
                    .mkdir(QStringLiteral("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString target = folder.filePath(QStringLiteral("closed/secret"));
        QFile secret(target);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("root's own\n");
        secret.close();
        const QString path = folder.filePath(QStringLiteral("halvane.prom"));
        QVERIFY(QFile::link(target, path));

        const Run run = Cli(
            WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                          QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--metrics-file"), path}));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(secret.open(QIODevice::ReadOnly));
        QCOMPARE(secret.readAll(), QByteArray("root's own\n"));
        const QFileInfo written(path);
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        QFile metrics(path);
        QVERIFY(metrics.open(QIODevice::ReadOnly));
        QVERIFY(metrics.readAll().startsWith("# HELP "));
    }

    // The adapter loses its address, or its link, while a command runs: it says so once each
    // way, rides it out and ends as it would have, with what it found. Of the two devices, one
    // has finished and one never answers its session; a bootloader told before the link went
    // is told again once it is back, as a radio power-cycled meanwhile. The adapter named, or
    // a scan on every adapter at once.
    void adapterAwayIsRiddenOut_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QByteArray>("waiting");
        const QString removed = QStringLiteral("addr del 10.213.0.1/24 vpc");
        const QString restored = QStringLiteral("addr add 10.213.0.1/24 vpc");
        const QString pulled = QStringLiteral("link vdev down");
        const QString plugged = QStringLiteral("link vdev up");
        const QByteArray noAddress("No IPv4 address on vpc");
        const QByteArray noLink("No link on vpc");
        const QString scan = QStringLiteral("scan");
        const QString recover = QStringLiteral("recover");
        const QString vpc = QStringLiteral("vpc");
        const QString all = QStringLiteral("all");
        QTest::newRow("scan, address removed") << scan << vpc << removed << restored << noAddress;
        QTest::newRow("scan, cable pulled") << scan << vpc << pulled << plugged << noLink;
        QTest::newRow("scan, adapter switched off")
            << scan << vpc << QStringLiteral("link vpc down") << QStringLiteral("link vpc up") << noLink;
        QTest::newRow("recover, cable pulled") << recover << vpc << pulled << plugged << noLink;
        QTest::newRow("scan on every adapter, cable pulled") << scan << all << pulled << plugged << noLink;
    }
    void adapterAwayIsRiddenOut()
    {
        QFETCH(QString, command);
        QFETCH(QString, adapter);
        QFETCH(QString, change);
        QFETCH(QString, undo);
        QFETCH(QByteArray, waiting);
        const bool scan = command == QLatin1String("scan");
        Json::Value mute = Device("00:11:22:00:00:02", "10.213.0.22");
        for (int request = 1; request <= 200; ++request)
            mute["dropReplies"].append(request);
        DevSim sim;
        QVERIFY(sim.Start(scan ? JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"), mute})
                               : JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")})));
        Background cli(WithPassword({command, QStringLiteral("--adapter"), adapter, QStringLiteral("--json"),
                                     QStringLiteral("--timeout"), QStringLiteral("14")}));
        const auto commanded = [](const QByteArray& datagram) {
            return datagram.startsWith(QByteArray("Tolverin cmd", 13));
        };
        // The first device has finished, or the bootloader was commanded.
        QVERIFY(sim.WaitForReceived(
            [scan, commanded](const QByteArray& datagram) {
                return scan ? datagram.mid(26).startsWith("GET /api/tovmng/1/user/logout?") : commanded(datagram);
            },
            1, 8000));
        {
            const NetworkChange changed(change, undo);
            QVERIFY(changed.Made());
            QTest::qWait(4000);
            QVERIFY(cli.Running());
        }
        if (!scan)
            QVERIFY(sim.WaitForReceived(commanded, 2, 5000));
        QVERIFY(cli.Finish(15000));
        QCOMPARE(cli.exitCode, scan ? 1 : 0);
        if (scan) {
            QCOMPARE(Statuses(cli.out),
                     (QMap<QString, QString>{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")},
                                             {QStringLiteral("00:11:22:00:00:02"), QStringLiteral("pending")}}));
        } else {
            const QList<QJsonObject> told = ToldLines(cli.out);
            QCOMPARE(told.size(), 2);
            for (const QJsonObject& line : told)
                QCOMPARE(line[QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:01"));
        }
        QCOMPARE(cli.err.count(waiting), 1);
        QCOMPARE(cli.err.count("Link up again on vpc"), 1);
        QVERIFY2(!cli.err.contains("gone"), cli.err.constData());
    }

    // A radio cabled straight to the PC, whose bootloader answers only for two seconds after
    // its power (and the PC's link with it) comes on: power-cycled while recover runs, with or
    // without the PC's address going with the carrier, or off when recover starts, with the
    // PC's address or without it.
    void recoverCatchesAPowerCycledRadio_data()
    {
        QTest::addColumn<bool>("offAtStart");
        QTest::addColumn<bool>("addressGoes");
        QTest::newRow("link up at the start, power-cycled") << false << false;
        QTest::newRow("power-cycled, the address gone meanwhile") << false << true;
        QTest::newRow("off at the start, powered later") << true << false;
        QTest::newRow("off at the start without an address, powered later") << true << true;
    }
    void recoverCatchesAPowerCycledRadio()
    {
        QFETCH(bool, offAtStart);
        QFETCH(bool, addressGoes);
        Json::Value radio = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        radio["bootWindowMs"] = kBootWindowMs;
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({radio})));
        Undo restore;
        const auto powerOff = [&] {
            QVERIFY(restore.Change(QStringLiteral("link vdev down"), QStringLiteral("link vdev up")));
            if (addressGoes)
                QVERIFY(restore.Change(QStringLiteral("addr del 10.213.0.1/24 vpc"),
                                       QStringLiteral("addr add 10.213.0.1/24 vpc")));
        };
        if (offAtStart)
            powerOff();
        Background cli(WithPassword({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                     QStringLiteral("--once"), QStringLiteral("--json"), QStringLiteral("--timeout"),
                                     QStringLiteral("25")}));
        QTest::qWait(1500);
        if (!offAtStart)
            powerOff();
        QTest::qWait(6000);
        QVERIFY(cli.Running());
        restore.Now();
        QVERIFY(cli.Finish(10000));
        QCOMPARE(cli.exitCode, 0);
        const QJsonObject told = QJsonDocument::fromJson(cli.out.split('\n').value(0)).object();
        QCOMPARE(told[QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:01"));
        // Named without an address, the adapter is waited for before the command starts, which
        // is said on a terminal only.
        const bool startedWithAddress = !(offAtStart && addressGoes);
        QCOMPARE(cli.err.count("No link on vpc"), startedWithAddress ? 1 : 0);
        QVERIFY2(cli.err.contains("Link up again on vpc") == startedWithAddress, cli.err.constData());
        QVERIFY2(!cli.err.contains("now at address"), cli.err.constData());
        // The same address came back: the socket stayed as it was, on its port.
        QSet<QString> senders;
        for (auto sender = QRegularExpression(QStringLiteral("\"from\":\"([^\"]+)\"")).globalMatch(sim.Output());
             sender.hasNext();)
            senders.insert(sender.next().captured(1));
        QCOMPARE(senders.size(), 1);
    }

    // The same radio power-cycled twice while recover runs: it is told each time it comes up;
    // the second time the PC's address comes back as another one, on which the socket opens.
    void recoverTellsARadioAtEachPowerUp()
    {
        Json::Value radio = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        radio["bootWindowMs"] = kBootWindowMs;
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({radio})));
        Undo restore;
        Background cli(WithPassword({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                     QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("16")}));
        QTest::qWait(1000);
        const auto powerCycle = [&](bool newAddress) {
            QVERIFY(restore.Change(QStringLiteral("link vdev down"), QStringLiteral("link vdev up")));
            if (newAddress) {
                QVERIFY(restore.Change(QStringLiteral("addr del 10.213.0.1/24 vpc"),
                                       QStringLiteral("addr add 10.213.0.1/24 vpc")));
                QVERIFY(restore.Change(QStringLiteral("addr add 10.213.0.9/24 vpc"),
                                       QStringLiteral("addr del 10.213.0.9/24 vpc")));
            }
            QTest::qWait(2000);
            QVERIFY(ChangeNetwork(QStringLiteral("link vdev up")));
            QTest::qWait(3000);
        };
        powerCycle(false);
        powerCycle(true);
        QVERIFY(cli.Finish(20000));
        QCOMPARE(cli.exitCode, 0);
        const QList<QJsonObject> told = ToldLines(cli.out);
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[1][QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:01"));
        QCOMPARE(cli.err.count("No link on vpc"), 2);
        QCOMPARE(cli.err.count("Link up again on vpc"), 2);
        QVERIFY2(cli.err.contains("Link up again on vpc, now at address 10.213.0.9"), cli.err.constData());
        // After the change, what the bootloader was told came from the new address.
        QVERIFY(sim.Output().contains(QStringLiteral("\"from\":\"10.213.0.9:")));
    }

    // An adapter that appears after start-up is listed once it has link and address, and by
    // name (with --all) before; a command on it ends with 3 and one message when it is
    // pulled out.
    void adapterPluggedInAndPulledOut()
    {
        const auto listed = [](bool unready) {
            QStringList arguments{QStringLiteral("adapters"), QStringLiteral("--json")};
            if (unready)
                arguments << QStringLiteral("--all");
            QMap<QString, QString> links;
            for (const QJsonValue& adapter : QJsonDocument::fromJson(Cli(arguments).out).array())
                links[adapter[QLatin1String("name")].toString() + QLatin1Char(' ')
                      + adapter[QLatin1String("address")].toString()] = adapter[QLatin1String("link")].toString();
            return links;
        };
        QVERIFY(!listed(true).contains(QStringLiteral("vpc3 ")));
        Undo restore;
        QVERIFY(restore.Change(QStringLiteral("pair add vpc3"), QStringLiteral("pair del vpc3")));
        QTRY_COMPARE(listed(true).value(QStringLiteral("vpc3 ")), QStringLiteral("no address"));
        QVERIFY(!listed(false).contains(QStringLiteral("vpc3 ")));
        QVERIFY(ChangeNetwork(QStringLiteral("addr add 10.215.0.1/24 vpc3")));
        QTRY_COMPARE(listed(false).value(QStringLiteral("vpc3 10.215.0.1")), QStringLiteral("up"));
        QCOMPARE(listed(false).value(QStringLiteral("vpc 10.213.0.1")), QStringLiteral("up"));

        Background cli(WithPassword(
            {QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc3"), QStringLiteral("--watch")}));
        QTest::qWait(1500);
        QVERIFY(cli.Running());
        restore.Now(); // the adapter pulled out
        QVERIFY(cli.Finish(5000));
        QCOMPARE(cli.exitCode, 3);
        QCOMPARE(cli.err.count("The network adapter vpc3 is gone"), 1);
        QVERIFY(!listed(true).contains(QStringLiteral("vpc3 ")));
    }

    // An adapter named while it has no address waits for one within the time-out; when none
    // comes, the command ends with 3 and says so.
    void adapterNeverReady()
    {
        Undo restore;
        QVERIFY(restore.Change(QStringLiteral("pair add vpc3"), QStringLiteral("pair del vpc3")));
        QElapsedTimer clock;
        clock.start();
        const Run run = Cli(WithPassword({QStringLiteral("recover"), QStringLiteral("--adapter"),
                                          QStringLiteral("vpc3"), QStringLiteral("--timeout"), QStringLiteral("2")}));
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(clock.elapsed() >= 2000, QByteArray::number(clock.elapsed()).constData());
        const QByteArray never("The adapter vpc3 never had both a link and an IPv4 address during the run.");
        QCOMPARE(run.err, never + '\n');

        // On a terminal, the wait is said while it lasts.
        OnTerminal terminal(
            WithEmptyPassword({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc3"),
                               QStringLiteral("--timeout"), QStringLiteral("2")}));
        const QByteArray waiting("No IPv4 address on vpc3 — waiting");
        QVERIFY2(terminal.WaitForShown(waiting, 1500).contains(waiting), terminal.shown.constData());
        QVERIFY(terminal.process.waitForFinished(5000));
        QCOMPARE(terminal.process.exitCode(), 3);
        QVERIFY2(terminal.WaitForShown(never, 2000).contains(never), terminal.shown.constData());
    }

    // A scan started while the cable is out: the probes that could not leave prove nothing, and
    // the scan runs on until probes that left found the device and nothing more.
    void scanCountsOnlyProbesThatLeft()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21")})));
        Undo restore;
        QVERIFY(restore.Change(QStringLiteral("link vdev down"), QStringLiteral("link vdev up")));
        Background cli(WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                     QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("30")}));
        QTest::qWait(6000);
        QVERIFY(cli.Running());
        restore.Now();
        QVERIFY(cli.Finish(20000));
        QCOMPARE(cli.exitCode, 0);
        QCOMPARE(Statuses(cli.out),
                 (QMap<QString, QString>{{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("finish")}}));
    }

    // A flood of "inited" answers from fresh MACs neither holds recover past its time-out nor
    // makes it broadcast a command for each: the commands stay within their ration, one per
    // bootloader, the real one among them, and the output is whole.
    void recoverUnderInitedFlood()
    {
        constexpr int kTimeoutSeconds = 3;
        const QStringList arguments = WithEmptyPassword({QStringLiteral("recover"), QStringLiteral("--adapter"),
                                                         QStringLiteral("vpc"), QStringLiteral("--timeout"),
                                                         QString::number(kTimeoutSeconds), QStringLiteral("--json")});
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
        QVERIFY2(told.size() <= size_t(RecoveryService::kCommandBurst
                                       + RecoveryService::kCommandsPerSecond * (kTimeoutSeconds + 1)),
                 qPrintable(QString::number(told.size())));
        QVERIFY2(run.err.contains("Skipped since Start"), run.err.constData());

        // Every command the simulator heard is one that was reported, and none was sent twice.
        const auto isCommand = [](const QByteArray& datagram) {
            return datagram.startsWith(QByteArray("Tolverin cmd", 13));
        };
        QVERIFY(sim.WaitForReceived(isCommand, int(told.size())));
        QTest::qWait(300);
        std::set<QByteArray> commanded;
        for (const QByteArray& datagram : sim.Received()) {
            if (isCommand(datagram))
                QVERIFY(commanded.insert(datagram).second);
        }
        QCOMPARE(commanded.size(), told.size());
    }

    // A forger's thousand fresh MACs a second hold neither scan nor configure past its
    // time-out, and keep no real device from finishing: the output is whole and tells each.
    void timeOutsHoldUnderForgedFlood_data()
    {
        QTest::addColumn<bool>("configure");
        QTest::newRow("scan") << false;
        QTest::newRow("configure") << true;
    }
    void timeOutsHoldUnderForgedFlood()
    {
        QFETCH(bool, configure);
        // A push is read back five seconds after its dev/set at the earliest.
        const int kTimeoutSeconds = configure ? 12 : 4;
        constexpr int kDevices = 20;
        Json::Value devices(Json::arrayValue);
        for (int i = 0; i < kDevices; ++i)
            devices.append(Device(qPrintable(QStringLiteral("00:11:22:00:30:%1").arg(i, 2, 16, QLatin1Char('0'))),
                                  qPrintable(QStringLiteral("10.213.0.%1").arg(100 + i))));
        DevSim sim;
        QVERIFY(sim.Start(devices, {QStringLiteral("--forge-rate"), QStringLiteral("1000")}));
        QStringList arguments{QStringLiteral("--adapter"), QStringLiteral("vpc"), QStringLiteral("--timeout"),
                              QString::number(kTimeoutSeconds), QStringLiteral("--json")};
        if (configure)
            arguments =
                QStringList{QStringLiteral("configure"),         QStringLiteral("wireless"),   QStringLiteral("--mac"),
                            QStringLiteral("00:11:22:00:30:13"), QStringLiteral("--tx-power"), QStringLiteral("20")}
                + arguments;
        else
            arguments.prepend(QStringLiteral("scan"));
        // What starting and ending the program costs here (the sanitizers make it dear), which
        // is no part of the second allowed past the time-out.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(Cli({QStringLiteral("adapters")}).exitCode, 0);
        const qint64 startMs = clock.elapsed();
        clock.restart();
        const Run run = Cli(WithPassword(arguments), (kTimeoutSeconds + 20) * 1000);
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY2(elapsedMs < (kTimeoutSeconds + 1) * 1000 + startMs,
                 qPrintable(QStringLiteral("%1 ms, of which starting and ending %2 ms").arg(elapsedMs).arg(startMs)));
        QJsonParseError error{};
        const QJsonArray entries = QJsonDocument::fromJson(run.out, &error).array();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        if (configure) {
            QVERIFY2(run.exitCode == 0, run.out.constData());
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries[0][QLatin1String("result")].toString(), QStringLiteral("applied"));
            return;
        }
        // The strangers are still pending at the time-out.
        QCOMPARE(run.exitCode, 1);
        int finished = 0;
        for (const QJsonValue& entry : entries) {
            const bool real = entry[QLatin1String("mac")].toString().startsWith(QLatin1String("00:11:22:00:30:"));
            finished += real && entry[QLatin1String("status")].toString() == QLatin1String("finish") ? 1 : 0;
        }
        QCOMPARE(finished, kDevices);
        QVERIFY2(entries.size() > 1000,
                 qPrintable(QString::number(entries.size()) + QLatin1Char(' ') + QString::fromUtf8(run.err)));
    }

    // With a MAC, only that bootloader is asked to stop and commanded; --once ends after it.
    void recoverOnceForOneDevice()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray(
            {Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30"), Bootloader("00:1a:2b:3c:4d:02", "10.213.0.31")})));
        const Run run = Cli(
            WithEmptyPassword({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                               QStringLiteral("--mac"), QStringLiteral("00:1a:2b:3c:4d:02"), QStringLiteral("--once"),
                               QStringLiteral("--timeout"), QStringLiteral("20"), QStringLiteral("--json")}));
        QCOMPARE(run.exitCode, 0);
        const QJsonObject found = QJsonDocument::fromJson(run.out.split('\n').value(0)).object();
        QCOMPARE(found[QLatin1String("mac")].toString(), QStringLiteral("00:1a:2b:3c:4d:02"));
        QCOMPARE(found[QLatin1String("url")].toString(), QStringLiteral("http://10.213.0.31"));
        QVERIFY(!run.out.contains("00:1a:2b:3c:4d:01"));
        QTRY_VERIFY(sim.WaitForReceived(
            [](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin cmd", 13)); }));
        for (const QByteArray& datagram : sim.Received()) {
            if (datagram.startsWith(QByteArray("Tolverin init", 14)))
                QCOMPARE(datagram.mid(14, 6).toHex(':'), QByteArray("00:1a:2b:3c:4d:02"));
            if (datagram.startsWith(QByteArray("Tolverin cmd", 13)))
                QCOMPARE(datagram.mid(13, 6).toHex(':'), QByteArray("00:1a:2b:3c:4d:02"));
        }
    }

    // A bootloader refuses a wrong password at every init, every 500 ms; each refusal is said
    // once, and only the targeted bootloader's when there is a target.
    void recoverSaysEachRefusalOnce_data()
    {
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QStringList>("refused");
        QTest::newRow("every bootloader")
            << QStringList() << QStringList{QStringLiteral("00:1a:2b:3c:4d:01"), QStringLiteral("00:1a:2b:3c:4d:02")};
        QTest::newRow("one targeted") << QStringList{QStringLiteral("--mac"), QStringLiteral("00:1a:2b:3c:4d:02")}
                                      << QStringList{QStringLiteral("00:1a:2b:3c:4d:02")};
    }
    void recoverSaysEachRefusalOnce()
    {
        QFETCH(QStringList, target);
        QFETCH(QStringList, refused);
        Json::Value first = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        Json::Value second = Bootloader("00:1a:2b:3c:4d:02", "10.213.0.31");
        first["bootPassword"] = second["bootPassword"] = "workshop";
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({first, second})));
        const Run run =
            Cli(WithPassword(QStringList{QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                         QStringLiteral("--timeout"), QStringLiteral("3")}
                             + target));
        QCOMPARE(run.exitCode, 1);
        // Six inits or so went out, and each bootloader refused every one it was sent.
        QVERIFY(sim.WaitForReceived(
            [](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin init", 14)); }, 4));
        QStringList said;
        for (const QByteArray& line : run.err.split('\n')) {
            if (line.contains("needs the right password"))
                said << QString::fromUtf8(line);
        }
        QStringList expected;
        for (const QString& mac : refused)
            expected << QStringLiteral("The bootloader %1 needs the right password.").arg(mac);
        said.sort();
        QCOMPARE(said, expected);
    }

    // A forger refuses from ten thousand fresh MACs a second: only the first bootloaders that
    // refused are named, the real one heard before the flood among them, and one line sums up
    // every refusal, however many MACs it came from.
    void recoverSumsUpAFloodOfRefusals()
    {
        Json::Value bootloader = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        bootloader["bootPassword"] = "workshop";
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({bootloader}), {QStringLiteral("--forge-refuse-rate"), QStringLiteral("10000")}));
        const Run run =
            Cli(WithPassword(QStringList{QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                         QStringLiteral("--timeout"), QStringLiteral("3")}));
        QCOMPARE(run.exitCode, 1);
        QStringList said;
        QByteArray summary;
        for (const QByteArray& line : run.err.split('\n')) {
            if (line.contains("needs the right password"))
                said << QString::fromUtf8(line);
            else if (line.contains("refused the password"))
                summary = line;
        }
        QVERIFY(said.contains(QStringLiteral("The bootloader 00:1a:2b:3c:4d:01 needs the right password.")));
        QVERIFY2(said.size() == RecoveryService::kMaxRefusalsTold, qPrintable(said.join(QLatin1Char('\n'))));
        const QRegularExpressionMatch counted =
            QRegularExpression(QStringLiteral("^(\\d+) answers refused the password; only the first 16 bootloaders"))
                .match(QString::fromUtf8(summary));
        QVERIFY2(counted.hasMatch(), run.err.right(2000).constData());
        // Thousands of forged refusals reached it within the three seconds.
        QVERIFY2(counted.captured(1).toLongLong() > 1000, summary.constData());
    }

    // The demo segment's links, its unlinked station, and its foreign-firmware and
    // other-password radios apart; a BSSID matches whatever its case, and a station whose
    // master is not on the segment is said so. The tree for people has the same groups.
    void linksOfTheSegment()
    {
        Json::Value segment = ReadTestJson(QStringLiteral("../../demo/segment.json"));
        const char* kStatus = "/api/tovmng/1/dev/status?name=wlan.status";
        const auto copyOf = [&](const char* mac, const char* newMac, const char* ip) {
            for (const Json::Value& device : segment) {
                if (device["mac"].asString() != mac)
                    continue;
                Json::Value copy = device;
                copy["mac"] = newMac;
                copy["ip"] = ip;
                return copy;
            }
            return Json::Value();
        };
        Json::Value master = copyOf("02:48:56:00:02:01", "02:48:56:00:0a:01", "10.213.0.50");
        master["profile"][kStatus]["result"]["status"][0]["mac"] = "02:48:56:00:0a:01";
        Json::Value upperCase = copyOf("02:48:56:00:02:02", "02:48:56:00:0a:02", "10.213.0.51");
        upperCase["profile"][kStatus]["result"]["status"][0]["bssid"] = "02:48:56:00:0A:01";
        Json::Value orphan = copyOf("02:48:56:00:02:02", "02:48:56:00:0c:02", "10.213.0.52");
        orphan["profile"][kStatus]["result"]["status"][0]["bssid"] = "02:48:56:00:0c:01";
        segment.append(master);
        segment.append(upperCase);
        segment.append(orphan);
        DevSim sim;
        QVERIFY(sim.Start(segment));
        QTemporaryFile password;
        QVERIFY(password.open());
        password.write("demo\n");
        password.flush();
        const QStringList arguments{QStringLiteral("links"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                    QStringLiteral("--password-file"), password.fileName()};

        const Run json = Cli(arguments + QStringList{QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 1); // two devices ended in error and deny
        const QJsonObject map = QJsonDocument::fromJson(json.out).object();
        const auto macs = [](const QJsonArray& records) {
            QStringList list;
            for (const QJsonValue& record : records)
                list << record[QLatin1String("mac")].toString();
            return list.join(u' ');
        };
        QStringList links;
        for (const QJsonValue& link : map[QLatin1String("links")].toArray())
            links << link[QLatin1String("master")][QLatin1String("mac")].toString() + QStringLiteral(": ")
                         + macs(link[QLatin1String("stations")].toArray());
        QCOMPARE(links, (QStringList{
                            QStringLiteral("02:48:56:00:01:01: 02:48:56:00:01:02 02:48:56:00:01:03 02:48:56:00:01:04"),
                            QStringLiteral("02:48:56:00:02:01: 02:48:56:00:02:02 02:48:56:00:02:03"),
                            QStringLiteral("02:48:56:00:03:01: 02:48:56:00:03:02 02:48:56:00:03:03"),
                            QStringLiteral("02:48:56:00:0a:01: 02:48:56:00:0a:02"),
                        }));
        QCOMPARE(macs(map[QLatin1String("unlinked")].toArray()), QStringLiteral("02:48:56:00:04:01"));
        QCOMPARE(macs(map[QLatin1String("masterNotFound")].toArray()), QStringLiteral("02:48:56:00:0c:02"));
        QCOMPARE(macs(map[QLatin1String("notRead")].toArray()), QStringLiteral("02:48:56:00:05:01 02:48:56:00:06:01"));
        const QJsonObject strongest = map[QLatin1String("links")][0][QLatin1String("stations")][0].toObject();
        QCOMPARE(strongest[QLatin1String("signal")].toInt(), -54);

        const Run tree = Cli(arguments);
        QCOMPARE(tree.exitCode, 1);
        QStringList firstCells;
        for (const QString& line : QString::fromUtf8(tree.out).split(u'\n', Qt::SkipEmptyParts))
            firstCells << line.section(u'\t', 0, 0) + (line.contains(u'\t') ? QString() : QStringLiteral(" (alone)"));
        QCOMPARE(firstCells, (QStringList{
                                 QStringLiteral("Device MAC"),
                                 QStringLiteral("02:48:56:00:01:01"),
                                 QStringLiteral("├─02:48:56:00:01:02"),
                                 QStringLiteral("├─02:48:56:00:01:03"),
                                 QStringLiteral("└─02:48:56:00:01:04"),
                                 QStringLiteral("02:48:56:00:02:01"),
                                 QStringLiteral("├─02:48:56:00:02:02"),
                                 QStringLiteral("└─02:48:56:00:02:03"),
                                 QStringLiteral("02:48:56:00:03:01"),
                                 QStringLiteral("├─02:48:56:00:03:02"),
                                 QStringLiteral("└─02:48:56:00:03:03"),
                                 QStringLiteral("02:48:56:00:0a:01"),
                                 QStringLiteral("└─02:48:56:00:0a:02"),
                                 QStringLiteral("Stations without a link (alone)"),
                                 QStringLiteral("└─02:48:56:00:04:01"),
                                 QStringLiteral("Stations whose master is not on this segment (alone)"),
                                 QStringLiteral("└─02:48:56:00:0c:02"),
                                 QStringLiteral("Devices not read (error, deny or still running) (alone)"),
                                 QStringLiteral("├─02:48:56:00:05:01"),
                                 QStringLiteral("└─02:48:56:00:06:01"),
                             }));
        QVERIFY2(tree.out.contains("\tSignal：-54\t"), tree.out.constData());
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
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains("\"status\":\"finish\"");
            },
            15000));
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
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object()[QLatin1String("status")].toString(),
                 QStringLiteral("finish"));
    }

    // A password longer than the init datagram holds is refused before anything is sent,
    // with the Recovery Mode page's words for it; one that fits is sent.
    void recoverPasswordLength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("229 bytes") << QString(229, QLatin1Char('x')) << QStringLiteral("C.UTF-8") << 2
                                   << QStringLiteral("The password is too long: at most 228 bytes");
        QTest::newRow("77 Chinese characters, 231 bytes, in Chinese")
            << QString(77, QChar(0x5bc6)) << QStringLiteral("zh_CN.UTF-8") << 2 << QStringLiteral("密码太长");
        QTest::newRow("228 bytes fit") << QString(228, QLatin1Char('x')) << QStringLiteral("C.UTF-8") << 0 << QString();
    }
    void recoverPasswordLength()
    {
        QFETCH(QString, password);
        QFETCH(QString, language);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        Json::Value bootloader = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        bootloader["bootPassword"] = password.toStdString();
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({bootloader})));
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(password.toUtf8() + '\n');
        file.flush();
        const Run run = Cli({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                             QStringLiteral("--once"), QStringLiteral("--timeout"), QStringLiteral("10"),
                             QStringLiteral("--password-file"), file.fileName()},
                            15000, language);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(says), run.err.constData());
        const auto isInit = [](const QByteArray& datagram) {
            return datagram.startsWith(QByteArray("Tolverin init", 14));
        };
        QCOMPARE(sim.WaitForReceived(isInit, 1, exitCode == 0 ? 5000 : 1000), exitCode == 0);
    }

    // The password prompt does not echo, takes what is typed up to Enter, and gives the
    // terminal back as it was however it ends; Ctrl-C ends the program there with 130.
    void passwordPrompt_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("typed") << (kPassword.toUtf8() + '\r') << 0 << QByteArray("00:1a:2b:3c:4d:01");
        QTest::newRow("Ctrl-C") << QByteArray("s3\x03") << 130 << QByteArray();
        QTest::newRow("too long") << (QByteArray(229, 'x') + '\r') << 2
                                  << QByteArray("The password is too long: at most 228 bytes");
    }
    void passwordPrompt()
    {
        QFETCH(QByteArray, keys);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, says);
        Json::Value bootloader = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        bootloader["bootPassword"] = kPassword.toStdString();
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({bootloader})));
        OnTerminal terminal({QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                             QStringLiteral("--once"), QStringLiteral("--timeout"), QStringLiteral("10")});
        QVERIFY2(terminal.WaitForShown("Password: ").contains("Password: "), terminal.shown.constData());
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type(keys);
        QVERIFY2(terminal.process.waitForFinished(15000), terminal.WaitForShown("\n", 0).constData());
        QCOMPARE(terminal.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(terminal.process.exitCode(), exitCode);
        QVERIFY(terminal.Echoes());
        const QByteArray shown = terminal.WaitForShown(says, 2000);
        QVERIFY2(shown.contains(says), shown.constData());
        QVERIFY2(!shown.contains(kPassword.toUtf8()), shown.constData());
        const auto isInit = [](const QByteArray& datagram) {
            return datagram.startsWith(QByteArray("Tolverin init", 14));
        };
        QCOMPARE(sim.WaitForReceived(isInit, 1, exitCode == 0 ? 5000 : 1000), exitCode == 0);
    }

    // The prompt is the controlling terminal's, as ssh's and sudo's are: a pipe on standard
    // input neither hides it nor answers it, and what is typed there logs the devices in.
    void passwordPromptWithStandardInputPiped()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21")})));
        OnTerminal terminal({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                             QStringLiteral("--csv"), QStringLiteral("--fields"), QStringLiteral("mac,status")},
                            {}, QByteArray("not the password\n"));
        QVERIFY2(terminal.WaitForShown("Password: ").contains("Password: "), terminal.shown.constData());
        QTRY_VERIFY(!terminal.Echoes());
        terminal.Type(kPassword.toUtf8() + '\r');
        QVERIFY2(terminal.process.waitForFinished(40000), terminal.WaitForShown("\n", 0).constData());
        QCOMPARE(terminal.process.exitCode(), 0);
        QVERIFY(terminal.Echoes());
        const QByteArray shown = terminal.WaitForShown("00:11:22:00:00:01,finish", 2000);
        QVERIFY2(shown.contains("00:11:22:00:00:01,finish"), shown.constData());
    }

    // Without a terminal a password must be given: scan, configure and links say so before
    // they send anything; an empty one is given on purpose. Recover's default is the empty
    // bootloader password, which most bootloaders have.
    void passwordWithoutATerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        const QStringList scan{QStringLiteral("scan"),      QStringLiteral("--adapter"),   QStringLiteral("vpc"),
                               QStringLiteral("--csv"),     QStringLiteral("--no-header"), QStringLiteral("--fields"),
                               QStringLiteral("mac,status")};
        const QByteArray finished = "00:11:22:00:00:01,finish\r\n";
        QTest::newRow("scan") << scan << 2 << QByteArray();
        QTest::newRow("configure") << QStringList{QStringLiteral("configure"), QStringLiteral("wireless"),
                                                  QStringLiteral("--adapter"), QStringLiteral("vpc"),
                                                  QStringLiteral("--mac"),     QStringLiteral("00:11:22:00:00:01")}
                                   << 2 << QByteArray();
        QTest::newRow("links") << QStringList{QStringLiteral("links"), QStringLiteral("--adapter"),
                                              QStringLiteral("vpc")}
                               << 2 << QByteArray();
        QTest::newRow("scan, an empty variable")
            << scan + QStringList{QStringLiteral("--password-env"), QStringLiteral("HALVANE_EMPTY_PASSWORD")} << 0
            << finished;
        QTest::newRow("scan, an empty file") << WithEmptyPassword(scan) << 0 << finished;
        QTest::newRow("recover") << QStringList{QStringLiteral("recover"),   QStringLiteral("--adapter"),
                                                QStringLiteral("vpc"),       QStringLiteral("--once"),
                                                QStringLiteral("--timeout"), QStringLiteral("10")}
                                 << 0 << QByteArray("Bootloader 00:1a:2b:3c:4d:01 found");
    }
    void passwordWithoutATerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        Json::Value device = Device("00:11:22:00:00:01", "10.213.0.21");
        device["password"] = "";
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({device, Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")})));
        const Run run = Cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains(out), run.out.constData());
        if (exitCode != 2)
            return;
        QVERIFY2(run.err.startsWith("No password given, and no terminal to ask for it on"), run.err.constData());
        QTest::qWait(500);
        QCOMPARE(sim.Received().size(), 0);
    }

    // On a terminal the list's columns line up by display width, a Chinese character taking
    // two cells; piped, the cells are separated by tabs.
    void scanAlignedOnATerminal()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Device("00:11:22:00:00:01", "10.213.0.21"),
                                     Device("00:11:22:00:00:02", "10.213.0.22", "api-profile-station.json")})));
        const QStringList arguments =
            WithPassword({QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc")});
        OnTerminal terminal(arguments, QStringLiteral("zh_CN.UTF-8"));
        QVERIFY(terminal.process.waitForFinished(40000));
        QCOMPARE(terminal.process.exitCode(), 0);
        const QString shown = QString::fromUtf8(terminal.WaitForShown("00:11:22:00:00:02", 0));
        // Where each cell starts, in terminal cells: after two blanks or more.
        const auto starts = [](const QString& line) {
            QList<int> columns{0};
            int width = 0;
            int blanks = 0;
            for (const QChar character : line) {
                if (character == u' ') {
                    ++blanks;
                } else {
                    if (blanks >= 2)
                        columns << width;
                    blanks = 0;
                }
                const ushort code = character.unicode();
                width += (code >= 0x3000 && code <= 0x9fff) || (code >= 0xff00 && code <= 0xff60) ? 2 : 1;
            }
            return columns;
        };
        QList<QList<int>> table;
        for (QString line : shown.split(u'\n')) {
            line.remove(u'\r'); // the terminal's line ends
            if (line.startsWith(QStringLiteral("设备MAC")) || line.startsWith(QStringLiteral("00:11:22")))
                table << starts(line);
        }
        QCOMPARE(table.size(), 3);
        QCOMPARE(table[0].size(), 12);
        for (const QList<int>& row : table.mid(1)) {
            for (int start : row)
                QVERIFY2(table[0].contains(start), qPrintable(shown));
        }
        QVERIFY(!shown.contains(u'\t'));

        const Run piped = Cli(arguments, 40000, QStringLiteral("zh_CN.UTF-8"));
        QCOMPARE(piped.exitCode, 0);
        QCOMPARE(piped.out.split('\n').value(0).count('\t'), 11);
    }

    // What devices send reaches a terminal with its control characters and bidirectional
    // overrides escaped, JSON with them as \u escapes, CSV with formulas defused.
    void scanDeviceTexts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArrayList>("shows");
        QTest::newRow("for people") << QString()
                                    << QByteArrayList{"\tx\\x1b[2J\\u{009b}31m\\u{202e}gpj.exe\\x7f\t", "\t=1+2\t"};
        QTest::newRow("JSON") << QStringLiteral("--json")
                              << QByteArrayList{"\"x\\u001b[2J\\u009b31m\\u202egpj.exe\\u007f\"", "\"=1+2\"", "-61"};
        QTest::newRow("JSON lines") << QStringLiteral("--watch")
                                    << QByteArrayList{"\"x\\u001b[2J\\u009b31m\\u202egpj.exe\\u007f\""};
        QTest::newRow("CSV") << QStringLiteral("--csv") << QByteArrayList{",'=1+2,", ",-61,"};
    }
    void scanDeviceTexts()
    {
        QFETCH(QString, format);
        QFETCH(QByteArrayList, shows);
        const QString ssid = QStringLiteral("x\x1b[2J\u009b31m\u202egpj.exe\x7f");
        Json::Value profile = ReadTestJson(QStringLiteral("api-profile-station.json"));
        profile["/api/tovmng/1/dev/status?name=sys.system"]["result"]["status"]["sbi_info"] = "=1+2/rev2";
        profile["/api/tovmng/1/dev/get?path=wlan.vif"]["result"][0]["ssid"] = ssid.toStdString();
        Json::Value device = Device("00:11:22:00:00:01", "10.213.0.21");
        device["profile"] = profile;
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({device})));
        QStringList arguments{QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc")};
        if (!format.isEmpty())
            arguments << format;
        QByteArray out;
        if (format == QLatin1String("--watch")) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HALVANE_TEST_PASSWORD"), kPassword);
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(HALVANE_CLI), WithPassword(arguments));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    out += process.readAllStandardOutput();
                    return out.contains("\"status\":\"finish\"");
                },
                15000));
            ::kill(pid_t(process.processId()), SIGINT);
            QVERIFY(process.waitForFinished(5000));
        } else {
            const Run run = Cli(WithPassword(arguments));
            QCOMPARE(run.exitCode, 0);
            out = run.out;
        }
        for (const QByteArray& text : shows)
            QVERIFY2(out.contains(text), out.constData());
        if (format == QLatin1String("--csv"))
            return;
        for (const char* raw : {"\x1b", "\x7f", "\xc2\x9b", "\xe2\x80\xae"})
            QVERIFY2(!out.contains(raw), out.toHex(' ').constData());
        if (format == QLatin1String("--json"))
            QCOMPARE(QJsonDocument::fromJson(out).array()[0][QLatin1String("ssid")].toString(), ssid);
    }

    // The same for a bootloader's parameters.
    void recoverDeviceTexts_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<QByteArray>("shows");
        QTest::newRow("for people") << false << QByteArray("ver=\\x1b]0;owned\\x07\\x7f\\u{0085}\\u{2067};");
        QTest::newRow("JSON") << true << QByteArray("\"ver\":\"\\u001b]0;owned\\u0007\\u007f\\u0085\\u2067\"");
    }
    void recoverDeviceTexts()
    {
        QFETCH(bool, json);
        QFETCH(QByteArray, shows);
        const QString version = QStringLiteral("\x1b]0;owned\x07\x7f\u0085\u2067");
        Json::Value bootloader = Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30");
        bootloader["bootParams"]["ver"] = version.toStdString();
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({bootloader})));
        QStringList arguments{QStringLiteral("recover"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                              QStringLiteral("--once"),  QStringLiteral("--timeout"), QStringLiteral("10")};
        if (json)
            arguments << QStringLiteral("--json");
        const Run run = Cli(WithEmptyPassword(arguments));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(shows), run.out.constData());
        for (const char* raw : {"\x1b", "\x07", "\x7f", "\xc2\x85", "\xe2\x81\xa7"})
            QVERIFY2(!run.out.contains(raw), run.out.toHex(' ').constData());
        if (json) {
            const QJsonObject found = QJsonDocument::fromJson(run.out.split('\n').value(0)).object();
            QCOMPARE(found[QLatin1String("parameters")][QLatin1String("ver")].toString(), version);
        }
    }

    void exitCodesForBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("no such adapter") << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"),
                                                        QStringLiteral("eth9")}
                                         << 2 << QByteArray("No adapter is named or addressed eth9");
        QTest::newRow("no such address") << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"),
                                                        QStringLiteral("10.9.9.9")}
                                         << 2 << QByteArray("10.9.9.9");
        QTest::newRow("unreadable password file")
            << QStringList{QStringLiteral("scan"), QStringLiteral("--adapter"), QStringLiteral("vpc"),
                           QStringLiteral("--password-file"), QStringLiteral("/nonexistent/password")}
            << 2 << QByteArray("/nonexistent/password");
        QTest::newRow("unset variable") << QStringList{QStringLiteral("recover"), QStringLiteral("--adapter"),
                                                       QStringLiteral("vpc"), QStringLiteral("--password-env"),
                                                       QStringLiteral("HALVANE_UNSET")}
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
        QVERIFY2(QString::fromUtf8(run.err).contains(QStringLiteral("没有名称或地址为 eth9 的网卡")),
                 run.err.constData());
    }
};

QTEST_GUILESS_MAIN(CliEndToEndTest)
#include "tst_cli_e2e.moc"
