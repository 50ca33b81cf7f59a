// The management socket against simulated devices across the namespace's veth pair, and its
// receive path through the operating system.
#include "MgmtTestSocket.h"
#include "TestSupport.h"

#include "api/ApiFraming.h"
#include "api/LoginDigest.h"
#include "platform/AsyncUdpSocket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

namespace {

Json::Value Device(const char* mac, const char* ip, const Json::Value& profile = Json::Value())
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    if (!profile.isNull())
        device["profile"] = profile;
    return device;
}

QByteArray MacFromText(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(':', QByteArray()));
}

MacAddress Mac(const QByteArray& bytes)
{
    return MacAddress::FromBytes(bytes.constData());
}

Json::Value Profile()
{
    Json::Value profile;
    profile["/api/tovmng/info"]["result"]["build"] = "HX-5/rev2";
    return profile;
}

Json::Value Parsed(const QByteArray& text)
{
    Json::Value value;
    Json::Reader().parse(text.toStdString(), value);
    return value;
}

// The reads a push is proven by, as a radio's firmware reports them: its bridge address is
// not the one it was found at, and it lists no bridge status yet.
Json::Value RadioProfile()
{
    return Parsed(R"({
        "/api/tovmng/1/dev/get?path=net.bridge":
            {"result": {"dhcpc": false, "ip": "192.168.1.20", "netmask": "255.255.255.0"}},
        "/api/tovmng/1/dev/status?name=net.bridge": {"result": {"status": []}},
        "/api/tovmng/1/dev/status?name=wlan.status":
            {"result": {"status": [{"name": "wlan0", "power": "27", "width": "40"}]}}})");
}

const QByteArray kNewAddress =
    R"({"net":{"bridge":{"ip":"10.213.0.77","netmask":"255.255.255.0","gateway":"10.213.0.1","dns":"10.213.0.1"}},)"
    R"("sys":{"management":{"remote":{"enable":true,"server":"10.213.0.1"}}}})";

// The test's side of one simulated device at 10.213.0.11: requests through a management
// socket, each answered before the next leaves.
struct Radio {
    const MacAddress mac = ParseMac(QStringLiteral("00:11:22:00:00:01"));
    RecordingCallback callback;
    CapturingSocket socket{&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>()};
    QString token;

    // The body of the device's answer; null when none came.
    Json::Value Ask(const QByteArray& request, int timeoutMs = 2000)
    {
        const qsizetype before = callback.apiReplies.size();
        socket.SendRequest(request, &mac);
        Json::Value root;
        if (QTest::qWaitFor([&] { return callback.apiReplies.size() > before; }, timeoutMs))
            ParseApiReply(callback.apiReplies.last().reply.toUtf8(), root);
        return root;
    }
    // Logs in with the default user and its empty password, as the tool would.
    bool LogIn()
    {
        const QString path = QStringLiteral("/api/tovmng/1/user/login");
        const Json::Value challenge = Ask(ApiPost(path, {}, QStringLiteral("{}")));
        Json::Value answer;
        answer["username"] = "admin";
        answer["digest"] =
            LoginDigest("admin", "", QByteArray::fromStdString(challenge["result"]["digest"].asString())).toStdString();
        const Json::Value granted = Ask(ApiPost(path, {}, QString::fromStdString(Json::FastWriter().write(answer))));
        token = QString::fromStdString(granted["result"]["token"].asString());
        return !token.isEmpty();
    }
    // True when the dev/set was answered.
    bool Push(const QByteArray& settings, int timeoutMs = 2000)
    {
        return Ask(ApiPost(QStringLiteral("/api/tovmng/1/dev/set?token="), token, QString::fromUtf8(settings)),
                   timeoutMs)
            .isMember("result");
    }
    // The read of `path` (a status list's first entry), as "member=value" of the members named.
    QStringList Read(const QString& path, const QStringList& members)
    {
        const Json::Value result = Ask(ApiGet(path + QStringLiteral("&token="), token))["result"];
        const Json::Value& entry = result.isMember("status") ? result["status"][0] : result;
        QStringList shown;
        for (const QString& member : members)
            shown << member + u'=' + QString::fromStdString(entry[member.toStdString()].asString());
        return shown;
    }
    // The address and netmask the next discovery reply announces, in hex; empty when none came.
    QByteArray Announced(int timeoutMs = 2000)
    {
        const qsizetype before = callback.discoveries.size();
        socket.SendProbe();
        if (!QTest::qWaitFor([&] { return callback.discoveries.size() > before; }, timeoutMs))
            return {};
        return callback.discoveries.last().mid(6).toHex();
    }
};

// The radio at 10.213.0.11 with RadioProfile() and the members of `members`.
Json::Value RadioDevice(const QByteArray& members = "{}")
{
    Json::Value device = Device("00:11:22:00:00:01", "10.213.0.11", RadioProfile());
    const Json::Value added = Parsed(members);
    for (const std::string& name : added.getMemberNames())
        device[name] = added[name];
    return device;
}

const QString kBridgeConfig = QStringLiteral("/api/tovmng/1/dev/get?path=net.bridge");

// The applications the simulator reported for the device, as "count ip" lines.
QStringList Applications(DevSim& sim)
{
    QStringList applications;
    for (const QString& line : sim.Output().split(u'\n')) {
        const Json::Value applied = Parsed(line.toUtf8())["applied"];
        if (applied["mac"] == "00:11:22:00:00:01")
            applications << QStringLiteral("%1 %2")
                                .arg(applied["count"].asInt())
                                .arg(QString::fromStdString(applied["ip"].asString()));
    }
    return applications;
}

} // namespace

class TestMgmtDevSim : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void probeFindsEveryDevice()
    {
        Json::Value devices(Json::arrayValue);
        devices.append(Device("00:11:22:00:00:01", "10.213.0.11"));
        devices.append(Device("00:11:22:00:00:02", "10.213.0.12"));
        devices.append(Device("00:11:22:00:00:03", "10.213.0.13"));
        DevSim sim;
        QVERIFY(sim.Start(devices));
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        socket.SendProbe();
        QTRY_COMPARE(callback.discoveries.size(), 3);
        QList<QByteArray> found = callback.discoveries;
        std::sort(found.begin(), found.end());
        QCOMPARE(found[0].toHex(':'), QByteArray("00:11:22:00:00:01:0a:d5:00:0b:ff:ff:ff:00"));
        QCOMPARE(found[2].toHex(':'), QByteArray("00:11:22:00:00:03:0a:d5:00:0d:ff:ff:ff:00"));
        // The simulator's account of what it received may trail its answers.
        QTRY_COMPARE(sim.Received().value(0).toHex(), socket.sent.value(0).toHex());
    }

    void requestReachesOneDeviceAndItsReplyComesBack()
    {
        Json::Value devices(Json::arrayValue);
        devices.append(Device("00:11:22:00:00:01", "10.213.0.11", Profile()));
        devices.append(Device("00:11:22:00:00:02", "10.213.0.12"));
        DevSim sim;
        QVERIFY(sim.Start(devices));
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        const QByteArray mac = MacFromText("00:11:22:00:00:01");
        const MacAddress device = Mac(mac);
        socket.SendRequest(ApiGet(QStringLiteral("/api/tovmng/info")), &device);
        QTRY_COMPARE(callback.apiReplies.size(), 1);

        const RecordedApiReply& reply = callback.apiReplies[0];
        QCOMPARE(reply.mac, mac);
        QCOMPARE(reply.request, QStringLiteral("GET /api/tovmng/info\r\n"
                                               "Accept: application/json\r\nContent-Type: application/json\r\n\r\n"));
        QVERIFY(reply.reply.startsWith(QStringLiteral("HTTP/1.1 200 OK\r\n")));
        Json::Value root;
        QVERIFY(ParseApiReply(reply.reply.toUtf8(), root));
        QCOMPARE(root["result"]["build"].asString(), std::string("HX-5/rev2"));
        QVERIFY(socket.Requests().Kept().empty());
        QTRY_COMPARE(sim.Received().size(), 1);
    }

    // A faulty device is asked first, a sound one second; once the sound one has answered,
    // whatever the faulty one sent is in the kernel too. The two answer from different
    // addresses, which may reach the socket's different receivers and be read in either
    // order, so the faulty one's is given a moment and found by its MAC.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("faultyReplies");
        QTest::addColumn<bool>("parses");
        QTest::newRow("dropped reply") << QStringLiteral("drop-reply") << 0 << false;
        QTest::newRow("reply sent twice") << QStringLiteral("duplicate-reply") << 1 << true;
        QTest::newRow("wrong content type") << QStringLiteral("wrong-content-type") << 1 << false;
        QTest::newRow("foreign destination MAC") << QStringLiteral("foreign-destination") << 0 << false;
        QTest::newRow("zero source MAC") << QStringLiteral("zero-source") << 0 << false;
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(int, faultyReplies);
        QFETCH(bool, parses);
        Json::Value devices(Json::arrayValue);
        devices.append(Device("00:11:22:00:00:01", "10.213.0.11", Profile()));
        devices[0]["faults"].append(fault.toStdString());
        devices.append(Device("00:11:22:00:00:02", "10.213.0.12", Profile()));
        DevSim sim;
        QVERIFY(sim.Start(devices));
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        const QByteArray faulty = MacFromText("00:11:22:00:00:01");
        const QByteArray sound = MacFromText("00:11:22:00:00:02");
        const QString path = QStringLiteral("/api/tovmng/info");
        const MacAddress faultyMac = Mac(faulty);
        const MacAddress soundMac = Mac(sound);
        socket.SendRequest(ApiGet(path), &faultyMac);
        socket.SendRequest(ApiGet(path), &soundMac);
        const auto answered = [&](const QByteArray& mac) {
            QList<RecordedApiReply> replies;
            for (const RecordedApiReply& reply : callback.apiReplies) {
                if (reply.mac == mac)
                    replies << reply;
            }
            return replies;
        };
        QTRY_COMPARE(answered(sound).size(), 1);
        QTest::qWait(300);

        QCOMPARE(int(callback.apiReplies.size()), faultyReplies + 1);
        QCOMPARE(answered(faulty).size(), faultyReplies);
        if (faultyReplies) {
            Json::Value root;
            QCOMPARE(ParseApiReply(answered(faulty).first().reply.toUtf8(), root), parses);
        }
    }

    // What the device applied shows in its reads and its discovery reply. An address that puts
    // the PC outside its subnet leaves it the broadcast alone to answer by, and that is heard:
    // a listener on the PC's port beside the device hears the broadcasts it sends, never what
    // goes to the PC's address.
    void readsShowWhatWasApplied_data()
    {
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("shown");    // members of that read after the dev/set
        QTest::addColumn<QByteArray>("announced"); // address and netmask
        QTest::addColumn<bool>("broadcast");
        const QByteArray otherSubnet = R"({"net":{"bridge":{"ip":"10.9.0.5","netmask":"255.255.0.0"}}})";
        QTest::newRow("address in the PC's subnet")
            << QByteArray("{}") << kNewAddress << kBridgeConfig
            << QStringList{QStringLiteral("ip=10.213.0.77"), QStringLiteral("netmask=255.255.255.0")}
            << QByteArray("0ad5004dffffff00") << false;
        QTest::newRow("address in another subnet")
            << QByteArray("{}") << otherSubnet << QStringLiteral("/api/tovmng/1/dev/status?name=net.bridge")
            << QStringList{QStringLiteral("ip=10.9.0.5"), QStringLiteral("netmask=255.255.0.0")}
            << QByteArray("0a090005ffff0000") << true;
        QTest::newRow("address ignored") << QByteArray(R"({"ignore":["ip","gateway"]})") << otherSubnet << kBridgeConfig
                                         << QStringList{QStringLiteral("ip=192.168.1.20"),
                                                        QStringLiteral("netmask=255.255.0.0")}
                                         << QByteArray("0ad5000bffff0000") << false;
        QTest::newRow("radio")
            << QByteArray("{}")
            << QByteArray(
                   R"({"wlan":{"radio":[{"txpower":"20","bandwidth":"20/40","distance":"3000","name":"phy0"}]}})")
            << QStringLiteral("/api/tovmng/1/dev/status?name=wlan.status")
            << QStringList{QStringLiteral("name=wlan0"), QStringLiteral("power=20"), QStringLiteral("width=20/40")}
            << QByteArray("0ad5000bffffff00") << false;
    }
    void readsShowWhatWasApplied()
    {
        QFETCH(QByteArray, members);
        QFETCH(QByteArray, settings);
        QFETCH(QString, path);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, announced);
        QFETCH(bool, broadcast);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({RadioDevice(members)})));
        Radio radio;
        const int listener = DeviceSideSocket(Segment::Devices, radio.socket.Transport().LocalPort());
        QVERIFY(listener >= 0);
        QVERIFY(radio.LogIn());
        QVERIFY(radio.Push(settings));

        QStringList names;
        for (const QString& member : shown)
            names << member.section(u'=', 0, 0);
        QCOMPARE(radio.Read(path, names), shown);
        QCOMPARE(radio.Announced(), announced);
        char byte = 0;
        QCOMPARE(::recv(listener, &byte, 1, MSG_DONTWAIT) >= 0, broadcast);
        ::close(listener);
        const QString address = QHostAddress(announced.left(8).toUInt(nullptr, 16)).toString();
        QTRY_COMPARE(Applications(sim), QStringList{QStringLiteral("1 ") + address});
    }

    // Settings that take a while to apply are answered at once; until they apply, the device
    // shows and announces what it had.
    void applyAfterShowsTheOldValuesUntilThen()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({RadioDevice(R"({"applyAfter":1.0})")})));
        Radio radio;
        QVERIFY(radio.LogIn());
        QElapsedTimer since;
        since.start();
        QVERIFY(radio.Push(kNewAddress));
        QCOMPARE(radio.Read(kBridgeConfig, {QStringLiteral("ip")}), QStringList{QStringLiteral("ip=192.168.1.20")});
        QCOMPARE(radio.Announced(), QByteArray("0ad5000bffffff00"));
        QVERIFY2(since.elapsed() < 1000, "too slow to see the settings before they apply");
        QCOMPARE(Applications(sim), QStringList());

        QTest::qWait(int(1200 - since.elapsed()));
        QCOMPARE(radio.Read(kBridgeConfig, {QStringLiteral("ip")}), QStringList{QStringLiteral("ip=10.213.0.77")});
        QCOMPARE(radio.Announced(), QByteArray("0ad5004dffffff00"));
        QTRY_COMPARE(Applications(sim), QStringList{QStringLiteral("1 10.213.0.77")});
    }

    // A radio restarting its network after new settings hears nothing for a while, probes
    // included: one answers the settings first, one never does. Both apply them.
    void restartAfterSettings_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answers, then restarts") << QByteArray("restartAfterSet") << true;
        QTest::newRow("restarts without answering") << QByteArray("silentAfterSet") << false;
    }
    void restartAfterSettings()
    {
        QFETCH(QByteArray, member);
        QFETCH(bool, answered);
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({RadioDevice("{\"" + member + "\":1.0}")})));
        Radio radio;
        QVERIFY(radio.LogIn());
        QElapsedTimer since;
        since.start();
        QCOMPARE(radio.Push(kNewAddress, 300), answered);
        QCOMPARE(radio.Announced(300), QByteArray());
        QVERIFY2(since.elapsed() < 1000, "too slow to probe while the device restarts");

        QTest::qWait(int(1300 - since.elapsed()));
        QCOMPARE(radio.Announced(), QByteArray("0ad5004dffffff00"));
        QTRY_COMPARE(Applications(sim), QStringList{QStringLiteral("1 10.213.0.77")});
    }

    // Every dev/set the device acts on is applied, the very datagram sent again included:
    // what the tool must never make it do.
    void aCopySentAgainIsAppliedAgain()
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({RadioDevice()})));
        Radio radio;
        QVERIFY(radio.LogIn());
        QVERIFY(radio.Push(kNewAddress));
        const QByteArray copy = radio.socket.sent.last();
        radio.socket.SendDatagram(copy.constData(), int(copy.size()));
        QTRY_COMPARE(Applications(sim),
                     (QStringList{QStringLiteral("1 10.213.0.77"), QStringLiteral("2 10.213.0.77")}));
    }

    void shortDiscoveryReplyGivesTheMacAlone()
    {
        Json::Value devices(Json::arrayValue);
        devices.append(Device("00:11:22:00:00:01", "10.213.0.11"));
        devices[0]["faults"].append("short-discovery");
        DevSim sim;
        QVERIFY(sim.Start(devices));
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        socket.SendProbe();
        QTRY_COMPARE(callback.discoveries.size(), 1);
        QCOMPARE(callback.discoveries[0], MacFromText("00:11:22:00:00:01"));
    }

    // Hundreds of devices answer one probe at the same moment.
    void manyDevicesAnswerOneProbe()
    {
        Json::Value devices(Json::arrayValue);
        devices.append(Device("02:11:22:00:00:00", "10.215.0.1"));
        DevSim sim;
        QVERIFY(sim.Start(devices, {QStringLiteral("--replicate"), QStringLiteral("1000")}));
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        socket.SendProbe();
        QTRY_COMPARE_WITH_TIMEOUT(callback.discoveries.size(), 1000, 10000);
        QList<QByteArray> found = callback.discoveries;
        std::sort(found.begin(), found.end());
        QCOMPARE(found.first().toHex(':'), QByteArray("02:11:22:00:00:00:0a:d7:00:01:ff:ff:ff:00"));
        QCOMPARE(found.last().toHex(':'), QByteArray("02:11:22:00:03:e7:0a:d7:03:e8:ff:ff:ff:00"));
    }

    // Through the operating system: datagrams sent to the socket's address and port, one of
    // them empty and one cut short in the buffer.
    void receivePath()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
        const int device = DeviceSideSocket();
        QVERIFY(device >= 0);
        auto send = [&](const QByteArray& bytes) {
            QCOMPARE(SendFromDeviceSide(device, bytes, PcAddress(), socket.Transport().LocalPort()), int(bytes.size()));
        };

        const QByteArray kBroadcast(6, char(0xff));
        const QByteArray kDeviceMac = MacFromText("00:11:22:aa:bb:cc");
        const QByteArray header = Datagram(0, kBroadcast, kDeviceMac);
        send(QByteArray());                         // valid UDP; must not end the scan
        send(header + QByteArray(65500 - 26, 'x')); // cut short in the buffer: dropped
        send(header + QByteArray(65499 - 26, 'y')); // the largest that fits
        send(header + QByteArray::fromHex("0ad50002ffffff00"));
        QTRY_COMPARE(callback.discoveries.size(), 2);
        QCOMPARE(callback.discoveries[0].size(), 65499 - 20);
        QCOMPARE(callback.discoveries[1].mid(6).toHex(), QByteArray("0ad50002ffffff00"));
        QVERIFY(socket.Transport().IsOpen());
        QVERIFY(socket.messageBoxes.texts.isEmpty());
        ::close(device);
    }
};

QTEST_GUILESS_MAIN(TestMgmtDevSim)
#include "tst_mgmtdevsim.moc"
