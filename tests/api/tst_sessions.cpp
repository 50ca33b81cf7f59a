// The session chain one reply at a time: the device's record before, one reply, and what
// the record, the requests sent and the row show afterwards (cases in api-session-cases.json).
#include "../mgmt/MgmtTestSocket.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/DeviceSessions.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

struct TextField {
    const char* name;
    QString devInfo::*member;
};
const TextField kTextFields[] = {
    {"version", &devInfo::version},     {"model", &devInfo::model},         {"addressMode", &devInfo::addressMode},
    {"ipAddress", &devInfo::ipAddress}, {"netmask", &devInfo::netmask},     {"settings", &devInfo::settings},
    {"ssid", &devInfo::ssid},           {"signal", &devInfo::signal},       {"power", &devInfo::power},
    {"frequency", &devInfo::frequency}, {"channel", &devInfo::channel},     {"bssid", &devInfo::bssid},
    {"width", &devInfo::width},         {"token", &devInfo::token},
};
struct IntField {
    const char* name;
    int devInfo::*member;
};
const IntField kIntFields[] = {
    {"stationCount", &devInfo::stationCount}, {"users", &devInfo::users}, {"state", &devInfo::state}};
struct BoolField {
    const char* name;
    bool devInfo::*member;
};
const BoolField kBoolFields[] = {{"loginDone", &devInfo::loginDone}, {"failed", &devInfo::failed}};

constexpr MacAddress kMac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
const QString kMacText = QStringLiteral("00:11:22:33:44:55");
const QString kJsonHead = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");

// The device of kMac as the discovery made it, in session state `state`.
devInfo KnownDevice(int state)
{
    devInfo device;
    device.mac = kMac;
    device.macText = kMacText;
    device.state = state;
    return device;
}

// Collects what is written to the standard error stream while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        file.open();
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(file.handle(), STDERR_FILENO);
    }
    QByteArray Text()
    {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        file.seek(0);
        return file.readAll();
    }

private:
    QTemporaryFile file;
    int saved = -1;
};

// The first line of each request sent and the body of the last.
QStringList SentLines(const QList<QByteArray>& sent, QString* lastBody)
{
    QStringList lines;
    for (const QByteArray& datagram : sent) {
        const QString text = QString::fromUtf8(datagram.mid(26));
        lines << text.left(text.indexOf(QLatin1String("\r\n")));
        *lastBody = text.mid(text.indexOf(QLatin1String("\r\n\r\n")) + 4);
    }
    return lines;
}

QString Cell(DeviceRowModel& rows, int column)
{
    return rows.data(rows.index(0, column)).toString();
}

} // namespace

class TestSessions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void oneReply_data()
    {
        QTest::addColumn<Json::Value>("testCase");
        const Json::Value fixture = ReadTestJson(QStringLiteral("api-session-cases.json"));
        for (const Json::Value& testCase : fixture["cases"])
            QTest::newRow(testCase["name"].asCString()) << testCase;
    }
    void oneReply()
    {
        QFETCH(Json::Value, testCase);
        const Json::Value& c = testCase;
        const Json::Value& start = c["start"];
        const Json::Value& expect = c["expect"];

        DeviceSessions sessions;
        CapturingSocket socket(&sessions, PcAddress());
        sessions.socket = &socket;
        sessions.userName = QString::fromStdString(c.get("userName", "admin").asString());
        sessions.password = QStringLiteral("secret");

        devInfo device = KnownDevice(0);
        for (const TextField& field : kTextFields)
            device.*field.member = QString::fromStdString(start.get(field.name, "").asString());
        for (const IntField& field : kIntFields)
            device.*field.member = start.get(field.name, 0).asInt();
        for (const BoolField& field : kBoolFields)
            device.*field.member = start.get(field.name, false).asBool();
        if (!start.isMember("token"))
            device.token = QStringLiteral("tok1");
        sessions.devMap[kMac] = device;
        sessions.Rows().UpdateDeviceRow(kMac, start.get("prewrite", true).asBool() ? &device : nullptr);

        const QString reply = c.isMember("rawReply")
                                  ? QString::fromStdString(c["rawReply"].asString())
                                  : kJsonHead + QString::fromStdString(Json::FastWriter().write(c["reply"]));
        const MacAddress replyMac = c.isMember("replyMac")
                                        ? *MacAddress::Parse(QString::fromStdString(c["replyMac"].asString()))
                                        : kMac;
        StderrCapture capture;
        sessions.OnApiReply(replyMac, QStringLiteral("GET /earlier"), reply);
        const QByteArray diagnostics = capture.Text();

        const devInfo& after = sessions.devMap.at(kMac);
        for (const TextField& field : kTextFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, QString::fromStdString(expect[field.name].asString()));
        }
        for (const IntField& field : kIntFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, expect[field.name].asInt());
        }
        for (const BoolField& field : kBoolFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, expect[field.name].asBool());
        }
        QString lastBody;
        const QStringList sent = SentLines(socket.sent, &lastBody);
        if (expect.isMember("sent")) {
            QStringList expected;
            for (const Json::Value& line : expect["sent"])
                expected << QString::fromStdString(line.asString());
            QCOMPARE(sent, expected);
        }
        if (expect.isMember("sentBody"))
            QCOMPARE(lastBody, QString::fromStdString(expect["sentBody"].asString()));
        if (expect.isMember("row"))
            QCOMPARE(Cell(sessions.Rows(), 5), QString::fromStdString(expect["row"].asString()));
        for (Json::ArrayIndex column = 0; column < expect["columns"].size(); ++column)
            QCOMPARE(Cell(sessions.Rows(), int(column)), QString::fromStdString(expect["columns"][column].asString()));
        QCOMPARE(sessions.Rows().rowCount(), 1);

        if (expect.get("exception", false).asBool())
            QVERIFY2(diagnostics.startsWith("JsonStringToStructData exception ") && diagnostics.endsWith(".\n"),
                     diagnostics.constData());
        else
            QCOMPARE(diagnostics, QByteArray());
    }

    // The reader gives up on such a body by throwing; the reply must end the session, not the tool.
    void replyNestedTooDeeply()
    {
        DeviceSessions sessions;
        CapturingSocket socket(&sessions, PcAddress());
        sessions.socket = &socket;
        sessions.devMap[kMac] = KnownDevice(1);
        StderrCapture capture;
        sessions.OnApiReply(kMac, QString(), kJsonHead + QString(2000, QLatin1Char('[')));
        capture.Text();
        QCOMPARE(sessions.devMap.at(kMac).state, 13);
        QVERIFY(socket.sent.isEmpty());
    }

    void discoveryCreatesEachDeviceOnce()
    {
        DeviceSessions sessions;
        CapturingSocket socket(&sessions, PcAddress());
        sessions.socket = &socket;
        const QByteArray first = QByteArray::fromHex("001122334455c0a80114ffffff00");
        const QByteArray second = QByteArray::fromHex("00112233aabb");
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(first.constData()), 14);
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(second.constData()), 6);
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(first.constData()), 14);

        QCOMPARE(sessions.devMap.size(), size_t(2));
        const devInfo& found = sessions.devMap.at(kMac);
        QCOMPARE(found.state, 1);
        QCOMPARE(found.ipAddress, QStringLiteral("192.168.1.20"));
        QCOMPARE(found.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(found.mac[5], quint8(0x55));
        const devInfo& macOnly = sessions.devMap.at(MacAddress(0x00, 0x11, 0x22, 0x33, 0xaa, 0xbb));
        QCOMPARE(macOnly.ipAddress, QString());
        QCOMPARE(macOnly.state, 1);

        QString body;
        QCOMPARE(SentLines(socket.sent, &body),
                 QStringList({QStringLiteral("GET /api/tovmng/info"), QStringLiteral("GET /api/tovmng/info")}));
        QCOMPARE(socket.sent[0].mid(14, 6), first.left(6));
        DeviceRowModel& rows = sessions.Rows();
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.data(rows.index(0, 0)).toString(), QStringLiteral("00:11:22:33:aa:bb"));
        QCOMPARE(rows.data(rows.index(1, 0)).toString(), kMacText);
        QCOMPARE(rows.data(rows.index(1, 1)).toString(), QString());
    }

    void settingsRestartTheSession()
    {
        DeviceSessions sessions;
        CapturingSocket socket(&sessions, PcAddress());
        sessions.socket = &socket;
        devInfo device = KnownDevice(13);
        device.loginDone = true;
        device.failed = true;
        device.token = QStringLiteral("old");
        device.settings = QStringLiteral("{ \"earlier\" : 1 }\n");
        sessions.devMap[kMac] = device;

        QVERIFY(!sessions.ApplySettings(MacAddress(0x00, 0x11, 0x22, 0x33, 0x44, 0x66), QStringLiteral("{}")));
        QVERIFY(socket.sent.isEmpty());
        QVERIFY(sessions.ApplySettings(kMac, QStringLiteral("{ \"later\" : 2 }\n")));
        const devInfo& after = sessions.devMap.at(kMac);
        QCOMPARE(after.settings, QStringLiteral("{ \"later\" : 2 }\n"));
        QCOMPARE(after.state, 1);
        QVERIFY(after.loginDone && after.failed);
        QCOMPARE(after.token, QStringLiteral("old"));
        QString body;
        QCOMPARE(SentLines(socket.sent, &body), QStringList{QStringLiteral("GET /api/tovmng/info")});
    }

    // A lost session starts again with its kept requests forgotten, so that a late reply to
    // one of them is dropped instead of driving the new session; other devices keep theirs.
    void restartForgetsTheLostSessionsRequests()
    {
        DeviceSessions sessions;
        CapturingSocket socket(&sessions, PcAddress());
        sessions.socket = &socket;
        sessions.userName = QStringLiteral("admin");
        std::chrono::steady_clock::time_point now{};
        sessions.clock = [&] { return now; };
        const QByteArray local(reinterpret_cast<const char*>(kLocalMac.data()), 6);
        const QByteArray device(reinterpret_cast<const char*>(kMac.data()), 6);
        const QByteArray neighbour = QByteArray::fromHex("001122334456");
        const auto receive = [&](const QByteArray& datagram) { socket.ParseDatagram(datagram.constData(), int(datagram.size())); };
        const auto discover = [&](const QByteArray& mac) {
            receive(Datagram(0, QByteArray(6, '\xff'), mac, QByteArray::fromHex("c0a80114ffffff00")));
        };
        const QString info = kJsonHead + QStringLiteral(R"({"result":{"build":"%1-2.4.1","version":"2.4.1"}})")
                                             .arg(QString::fromLatin1(kFirmwareBuildTag));

        discover(device);    // info request, sequence number 2
        discover(neighbour); // 3
        receive(Datagram(2, local, device, info.toUtf8())); // challenge request, 4
        now += std::chrono::seconds(11);
        discover(device); // the challenge went unanswered: info request again, 5
        QCOMPARE(sessions.devMap.at(kMac).state, 1);
        const QString infoRequest = QStringLiteral("GET /api/tovmng/info");
        QString body;
        QCOMPARE(SentLines(socket.sent, &body), QStringList({infoRequest, infoRequest,
                                                             QStringLiteral("POST /api/tovmng/1/user/login"), infoRequest}));
        std::vector<QString> kept;
        for (const auto& entry : socket.requests.msgMap)
            kept.push_back(entry.first);
        QCOMPARE(kept, std::vector<QString>({QStringLiteral("001122334455_5"), QStringLiteral("001122334456_3")}));

        receive(Datagram(4, local, device, (kJsonHead + QStringLiteral(R"({"result":{"digest":"5f2b9a0c"}})")).toUtf8()));
        QCOMPARE(sessions.devMap.at(kMac).state, 1);
        QCOMPARE(socket.sent.size(), 4);
        receive(Datagram(5, local, device, info.toUtf8()));
        QCOMPARE(sessions.devMap.at(kMac).state, 2);
    }

    void clearEmptiesDevicesAndRows()
    {
        DeviceSessions sessions;
        const QByteArray reply = QByteArray::fromHex("001122334455c0a80114ffffff00");
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(reply.constData()), 14);
        sessions.Clear();
        QVERIFY(sessions.devMap.empty());
        QCOMPARE(sessions.Rows().rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
