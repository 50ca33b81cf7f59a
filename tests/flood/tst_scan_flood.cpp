// The Scan Device page scanning 100 simulated devices while a second sender floods its socket
// with 100,000 datagrams of junk, inside the private network namespace.
#include "../mgmt/MgmtTestSocket.h"
#include "../scan/ScanPageHelpers.h"
#include "Flooder.h"
#include "TestSupport.h"

#include "platform/StringTable.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr int kDevices = 100;
constexpr int kFloodCount = 100000;
// The page's socket asks for a queue of megabytes; a megabyte of junk ahead of every reply
// keeps the sessions waiting on the flood without ever filling it.
constexpr qint64 kMaxQueuedBytes = 1 << 20;
constexpr quint32 kSeed = 0x5ca1ab1e;

constexpr MacAddress kPcMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);
// The simulated devices: consecutive MACs from 00:11:22:00:10:00, IPv4 from 10.214.1.0.
constexpr quint8 kFirstDeviceMac[6] = {0x00, 0x11, 0x22, 0x00, 0x10, 0x00};
constexpr quint8 kFirstDeviceIp[4] = {10, 214, 1, 0};
constexpr quint8 kNetmask[4] = {255, 255, 255, 0};

QByteArray Bytes(const quint8* bytes, int length)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), length);
}
QByteArray Bytes(const MacAddress& mac)
{
    return Bytes(mac.data(), 6);
}

QByteArray DeviceMac(int device)
{
    QByteArray mac = Bytes(kFirstDeviceMac, 6);
    mac[4] = char(mac[4] + device / 256);
    mac[5] = char(device % 256);
    return mac;
}

// What device `device` answers to a probe, byte for byte.
QByteArray DiscoveryReply(int device)
{
    QByteArray ip = Bytes(kFirstDeviceIp, 4);
    ip[3] = char(device);
    return Datagram(0, QByteArray(6, '\xff'), DeviceMac(device)) + ip + Bytes(kNetmask, 4);
}

const QByteArray kReplyText = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 28\r\n\r\n"
                              "{\"result\":{\"token\":\"f00d\"}}\n";

// Replies of the devices whose sessions are over, exactly as they arrived, and those devices'
// MACs: whatever the flood repeats of them cannot meet a request still waiting for its reply.
class FinishedSessions {
public:
    void Add(const QByteArray& mac, const QList<QByteArray>& replies)
    {
        const std::lock_guard lock(mutex);
        macs << mac;
        this->replies << replies;
    }
    QByteArray AnyReply(QRandomGenerator& random) const
    {
        const std::lock_guard lock(mutex);
        return replies.isEmpty() ? QByteArray() : replies[random.bounded(int(replies.size()))];
    }
    QByteArray AnyMac(QRandomGenerator& random) const
    {
        const std::lock_guard lock(mutex);
        return macs.isEmpty() ? QByteArray() : macs[random.bounded(int(macs.size()))];
    }

private:
    mutable std::mutex mutex;
    QList<QByteArray> macs;
    QList<QByteArray> replies;
};

// Sits between the page's socket and its sessions: counts discovery replies and, once a
// device has logged out, hands its replies to the flood.
class Tap : public TolverinBootloaderToolUdpSocketF {
public:
    Tap(TolverinBootloaderToolUdpSocket& socket, TolverinBootloaderToolUdpSocketF& sessions, FinishedSessions& finished)
        : socket(socket)
        , sessions(sessions)
        , finished(finished)
    {
    }

    void OnDiscoveryReply(const quint8* data, int length) override
    {
        ++discoveryReplies;
        sessions.OnDiscoveryReply(data, length);
    }

    void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) override
    {
        const QByteArray device = Bytes(mac);
        const auto kept =
            std::find_if(socket.Requests().Kept().begin(), socket.Requests().Kept().end(), [&](const auto& entry) {
                return Bytes(entry.second.mac) == device && entry.second.request == request;
            });
        if (kept != socket.Requests().Kept().end()) {
            // The socket keeps the low byte of the sequence number; fewer than 256 requests leave
            // between a request and its reply here (one per device at a time), so the number sent
            // is the latest one with that low byte.
            const int seq = socket.Requests().LastSeq() - ((socket.Requests().LastSeq() - kept->second.seq) & 0xff);
            answered[device] << Datagram(seq, Bytes(kPcMac), device) + reply.toByteArray();
        }
        sessions.OnApiReply(mac, request, reply);
        if (request.startsWith(QLatin1String("GET /api/tovmng/1/user/logout")))
            finished.Add(device, answered[device]);
    }

    void OnRequestSent(const MacAddress& mac) override { sessions.OnRequestSent(mac); }
    LateReply OnReplyLate(const MacAddress& mac) override { return sessions.OnReplyLate(mac); }

    int discoveryReplies = 0;

private:
    TolverinBootloaderToolUdpSocket& socket;
    TolverinBootloaderToolUdpSocketF& sessions;
    FinishedSessions& finished;
    std::map<QByteArray, QList<QByteArray>> answered;
};

// A unicast MAC that is neither the PC's nor a simulated device's.
QByteArray ForeignMac(QRandomGenerator& random)
{
    return char(0x0e) + RandomBytes(random, 5);
}

// The flood, one datagram per index, ten kinds in turn. Nothing in it may change what the
// page shows: every kind is dropped by the socket, or is a discovery reply of a device the
// page already knows, or a reply whose key no kept request has.
class ScanJunk {
public:
    explicit ScanJunk(const FinishedSessions& finished)
        : finished(finished)
    {
    }

    QByteArray operator()(int index)
    {
        const int round = index / 10;
        switch (index % 10) {
        case 0:
            return RandomBytes(random, 1 + random.bounded(1472));
        case 1: // the tag, then anything
            return QByteArray("Kel-Vora", 9) + RandomBytes(random, random.bounded(600));
        case 2: { // a device's discovery reply cut at every length
            const QByteArray reply = DiscoveryReply(round / 34 % kDevices);
            return reply.left(round % (reply.size() + 1));
        }
        case 3: { // a reply for a key nobody kept, cut at every length
            const QByteArray reply =
                Datagram(1 + random.bounded(65535), Bytes(kPcMac), ForeignMac(random)) + kReplyText;
            return reply.left(round % (reply.size() + 1));
        }
        case 4: // to another station: a stranger's discovery reply, or a device's API reply
            if (round % 2)
                return Datagram(1 + random.bounded(65535), ForeignMac(random), DeviceMac(random.bounded(kDevices)))
                       + kReplyText;
            return Datagram(0, ForeignMac(random), ForeignMac(random)) + DiscoveryReply(0).mid(26);
        case 5: // from nobody, an all-zero source: a discovery reply, or an API reply
            if (round % 2)
                return Datagram(1 + random.bounded(65535), Bytes(kPcMac), QByteArray(6, '\0')) + kReplyText;
            return Datagram(0, QByteArray(6, '\xff'), QByteArray(6, '\0')) + DiscoveryReply(0).mid(26);
        case 6: { // duplicates of real replies
            const QByteArray replay = round % 2 ? finished.AnyReply(random) : QByteArray();
            return replay.isEmpty() ? DiscoveryReply(random.bounded(kDevices)) : replay;
        }
        case 7: { // replies for unknown keys: from strangers and from devices that logged out
            const QByteArray known = round % 2 ? finished.AnyMac(random) : QByteArray();
            return Datagram(1 + random.bounded(65535), Bytes(kPcMac), known.isEmpty() ? ForeignMac(random) : known)
                   + kReplyText;
        }
        case 8:
            return QByteArray();
        default:
            if (round % 100 == 0) {
                // Around the receive buffer's size: the largest that is read, and two that are
                // dropped whole because they do not fit it with room for the terminating zero.
                const int lengths[] = {65499, 65500, 65507};
                const int length = lengths[round / 100 % 3];
                const QByteArray reply =
                    length == 65499 ? DiscoveryReply(0) : Datagram(0, QByteArray(6, '\xff'), ForeignMac(random));
                return reply + QByteArray(length - reply.size(), '\0');
            }
            // A stranger's discovery reply whose tag does not end in a zero byte.
            QByteArray reply =
                Datagram(0, QByteArray(6, '\xff'), ForeignMac(random)) + Bytes(kFirstDeviceIp, 4) + Bytes(kNetmask, 4);
            reply[8] = char(1 + random.bounded(255));
            return reply;
        }
    }

private:
    const FinishedSessions& finished;
    QRandomGenerator random{kSeed};
};

Json::Value Devices()
{
    Json::Value device;
    device["mac"] = QByteArray(DeviceMac(0).toHex(':')).toStdString();
    device["ip"] = "10.214.1.0";
    device["netmask"] = "255.255.255.0";
    device["user"] = "admin";
    device["password"] = "s3cret";
    device["profile"] = HALVANE_TEST_DATA "/api-profile-master.json";
    Json::Value devices(Json::arrayValue);
    devices.append(device);
    return devices;
}

} // namespace

class ScanFloodTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void scanHoldsUnderFlood();
};

void ScanFloodTest::scanHoldsUnderFlood()
{
    DevSim sim;
    QVERIFY(sim.Start(Devices(), {QStringLiteral("--replicate"), QString::number(kDevices)}));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    page.SetAdapter(PcAdapter(kPcMac));
    PasswordEdit(page)->setText(QStringLiteral("s3cret"));

    QElapsedTimer clock;
    clock.start();
    ScanButton(page)->click();
    QVERIFY(page.Service().Socket() && page.Service().Socket()->Transport().IsOpen());
    TolverinBootloaderToolUdpSocket& socket = *page.Service().Socket();
    FinishedSessions finished;
    Tap tap(socket, page.Service(), finished);
    socket.SetCallback(&tap);
    const QString pcAddress = PcAddress();
    const quint16 port = socket.Transport().LocalPort();

    const QAbstractItemModel& rows = *DeviceList(page)->model();
    const auto allFinished = [&] {
        if (rows.rowCount() != kDevices || !socket.Requests().Kept().empty())
            return false;
        for (int row = 0; row < kDevices; ++row)
            if (rows.data(rows.index(row, 5)).toString() != QLatin1String("Finish"))
                return false;
        return true;
    };

    Flooder flood(port, kFloodCount, kMaxQueuedBytes, ScanJunk(finished));
    // Looked at between any two events, so the largest map and the moment the scan ended
    // are seen as they happen.
    size_t mostKept = 0;
    int sentWhenScanned = -1;
    qint64 scanMs = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        mostKept = std::max(mostKept, socket.Requests().Kept().size());
        if (sentWhenScanned < 0 && socket.Requests().Kept().empty() && allFinished()) {
            sentWhenScanned = flood.Sent();
            scanMs = clock.elapsed();
        }
    });
    watch.start(0);
    // A closed socket or a row too many will not mend: no need to wait for the time-out then.
    WaitUntil([&] { return sentWhenScanned >= 0 || !socket.Transport().IsOpen() || rows.rowCount() > kDevices; },
              50000);
    QVERIFY2(sentWhenScanned >= 0,
             qPrintable(QStringLiteral("%1 rows, %2 requests still kept, socket %3")
                            .arg(rows.rowCount())
                            .arg(socket.Requests().Kept().size())
                            .arg(socket.Transport().IsOpen() ? QLatin1String("open") : QLatin1String("closed"))));
    QVERIFY2(WaitUntil([&] { return flood.Finished(); }, 50000), qPrintable(QString::number(flood.Sent())));
    QVERIFY2(flood.Error().isEmpty(), qPrintable(flood.Error()));
    QVERIFY(WaitUntil([&] { return ReadUdpReceiveQueue(port).queuedBytes == 0; }, 10000));
    const qint64 floodMs = clock.elapsed();
    watch.stop();
    qInfo("%d devices finished after %lld ms, %d flood datagrams in; whole flood of %d in %lld ms", kDevices, scanMs,
          sentWhenScanned, flood.Sent(), floodMs);

    // Every flood datagram reached the socket, and the scan ran its whole course inside the flood.
    QCOMPARE(flood.Sent(), kFloodCount);
    const UdpReceiveQueue queue = ReadUdpReceiveQueue(port);
    QVERIFY(queue.found);
    QCOMPARE(queue.drops, 0);
    QVERIFY2(sentWhenScanned < kFloodCount, "the scan ended after the flood");

    // Nothing of the flood became a device, a row, a session step or a kept request.
    QVERIFY(allFinished());
    QCOMPARE(int(page.Service().Sessions().Devices().size()), kDevices);
    QVERIFY2(mostKept <= size_t(kDevices), qPrintable(QString::number(mostKept)));
    for (int device = 0; device < kDevices; ++device)
        QVERIFY(page.Service().Sessions().Devices().count(MacAddress::FromBytes(DeviceMac(device).constData())));
    QCOMPARE(messages.texts, QStringList());

    // The socket still takes in what comes: a fresh probe is answered by every device.
    QVERIFY(socket.Transport().IsOpen());
    const int discoveredBefore = tap.discoveryReplies;
    socket.SendProbe();
    QVERIFY(WaitUntil([&] { return tap.discoveryReplies >= discoveredBefore + kDevices; }, 10000));
    QVERIFY(allFinished());
    socket.SetCallback(&page.Service());
}

QTEST_MAIN(ScanFloodTest)
#include "tst_scan_flood.moc"
