// The management socket against simulated devices across the namespace's veth pair, and its
// receive path through the operating system.
#include "MgmtTestSocket.h"
#include "TestSupport.h"

#include "api/ApiFraming.h"
#include "platform/AsyncUdpSocket.h"

#include <QTest>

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
