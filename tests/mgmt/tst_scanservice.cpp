// The scan service without a window, its socket on a loopback segment whose devices answer
// every request: the sessions run to their end, and settings reach a device once.
#include "../api/SessionReplies.h"
#include "LoopbackDevices.h"
#include "MgmtTestSocket.h"

#include "mgmt/ScanService.h"

#include <QTest>

namespace {

const MacAddress kFirst(0x00, 0x11, 0x22, 0x00, 0x00, 0x01);
const MacAddress kSecond(0x00, 0x11, 0x22, 0x00, 0x00, 0x02);

// A scan on `segment` whose devices answer as `Devices` say.
struct LoopbackScan {
    explicit LoopbackScan(TestSegment& segment)
        : service(messages, diagnostics,
                  [&segment, this](TolverinBootloaderToolUdpSocketF* callback, const MacAddress& localMac,
                                   const Adapter& adapter) {
                      return std::make_unique<TolverinBootloaderToolUdpSocket>(
                          callback, localMac, adapter, segment.Transport(), messages, diagnostics);
                  })
    {
    }

    bool Finished(const MacAddress& mac) const
    {
        const devInfo* device = service.Sessions().Find(mac);
        return device && device->state == SessionState::Done && service.Socket()
               && service.Socket()->Requests().Kept().empty();
    }

    MessageRecorder messages;
    DiagnosticsRecorder diagnostics;
    ScanService service;
};

QStringList RequestLines(const QList<QByteArray>& datagrams, const MacAddress& mac)
{
    QStringList lines;
    for (const QByteArray& datagram : datagrams) {
        const std::optional<ManagementHeader> header = DecodeHeader(datagram.constData(), datagram.size());
        if (header && header->seq != 0 && header->destination == mac) {
            const QByteArray text = datagram.mid(ManagementHeader::kLength);
            lines << QString::fromUtf8(text.left(text.indexOf("\r\n")));
        }
    }
    return lines;
}

} // namespace

class TestScanService : public QObject {
    Q_OBJECT
private slots:
    void sessionsRunToTheirEnd()
    {
        TestSegment segment;
        LoopbackScan scan(segment);
        ManagementDevices devices(segment, {kFirst, kSecond}, [&](const MacAddress& mac, const QByteArray&) {
            return std::optional(GoodReply(scan.service.Sessions().Find(mac)->state).toUtf8());
        });
        scan.service.Start(LoopbackPcAdapter(kLocalMac), QStringLiteral("admin"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(scan.Finished(kFirst) && scan.Finished(kSecond), 5000);
        QCOMPARE(RequestLines(devices.received, kFirst).size(), 9);
        QCOMPARE(RequestLines(devices.received, kFirst).first(), QStringLiteral("GET /api/tovmng/info"));
        QCOMPARE(RequestLines(devices.received, kSecond).last(),
                 QStringLiteral("GET /api/tovmng/1/user/logout?token=tok"));
        QCOMPARE(scan.messages.texts, QStringList());
        QCOMPARE(scan.diagnostics.text, QByteArray());
        scan.service.Stop();
    }

    void settingsReachTheDeviceOnce()
    {
        TestSegment segment;
        LoopbackScan scan(segment);
        ManagementDevices devices(segment, {kFirst}, [&](const MacAddress& mac, const QByteArray&) {
            return std::optional(GoodReply(scan.service.Sessions().Find(mac)->state).toUtf8());
        });
        scan.service.Start(LoopbackPcAdapter(kLocalMac), QStringLiteral("admin"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(scan.Finished(kFirst), 5000);
        QVERIFY(scan.service.Sessions().ApplySettings(kFirst, QStringLiteral("{\n   \"ip\" : \"10.213.0.20\"\n}\n")));
        QTRY_VERIFY_WITH_TIMEOUT(scan.Finished(kFirst), 5000);
        QList<QByteArray> pushes;
        for (const QByteArray& datagram : devices.received) {
            if (datagram.contains("/dev/set?"))
                pushes << datagram;
        }
        QCOMPARE(pushes.size(), 1);
        QVERIFY(pushes.first().endsWith("\"ip\" : \"10.213.0.20\"\n}\n"));
        scan.service.Stop();
    }
};

QTEST_GUILESS_MAIN(TestScanService)
#include "tst_scanservice.moc"
