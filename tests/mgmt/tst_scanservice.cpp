// The scan service without a window, its socket on a loopback segment whose devices answer
// every request: the sessions run to their end, and settings reach a device once.
#include "../api/SessionReplies.h"
#include "LoopbackDevices.h"
#include "MgmtTestSocket.h"

#include "api/LoginDigest.h"
#include "mgmt/ScanService.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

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

// Devices across a radio link, each a firmware of its own that makes a new challenge for each
// challenge request and checks the digest against it, and applies every dev/set it hears. Every
// datagram either way is lost with a chance; replies come twice, or held back until later
// ones have overtaken them. Seeded, so that a failure can be replayed.
class DevicesOnAir : public ManagementDevices {
public:
    static constexpr double kLoss = 0.15;
    static constexpr double kDuplicate = 0.2;
    static constexpr double kReorder = 0.2;

    DevicesOnAir(TestSegment& segment, QList<MacAddress> macs)
        : ManagementDevices(segment, std::move(macs),
                            [this](const MacAddress& mac, const QByteArray& request) { return Serve(mac, request); })
    {
    }

    void OnDatagram(QByteArrayView bytes, const Endpoint& sender) override
    {
        if (random.generateDouble() < kLoss)
            return;
        received << bytes.toByteArray();
        for (const QByteArray& reply : answer(received.last())) {
            const int copies = random.generateDouble() < kDuplicate ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                if (random.generateDouble() < kLoss)
                    continue;
                const int delayMs = random.generateDouble() < kReorder ? 30 : int(random.bounded(5));
                QTimer::singleShot(delayMs, &context, [this, reply, sender] { transport.SendTo(reply, sender); });
            }
        }
    }

    struct Firmware {
        QByteArray nonce;
        int applied = 0;
    };
    std::map<MacAddress, Firmware> firmware;

private:
    std::optional<QByteArray> Serve(const MacAddress& mac, const QByteArray& request)
    {
        Firmware& device = firmware[mac];
        const QByteArray line = request.left(request.indexOf("\r\n"));
        if (line.contains("/user/login")) {
            const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
            if (body == "{}") {
                device.nonce = QByteArray::number(random.generate(), 16);
                return ::Reply(R"({"result":{"digest":")" + device.nonce + R"("}})").toUtf8();
            }
            const bool granted =
                !device.nonce.isEmpty() && body.contains(LoginAnswer(LoginSecret("admin", "pass"), device.nonce));
            device.nonce.clear();
            return ::Reply(granted ? R"({"result":{"token":"tok"}})" : R"({"result":{}})").toUtf8();
        }
        if (line.contains("/dev/set?"))
            ++device.applied;
        for (const SessionStep& step : kSessionChain) {
            if (line.contains(step.path))
                return GoodReply(step.state).toUtf8();
        }
        return std::nullopt;
    }

    QRandomGenerator random{34};
    QObject context;
};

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

    // On a lossy link with duplicated and reordered replies, every device finishes with the
    // right password and none reads "Deny"; no reply makes a step run twice in one session
    // or a row go back from "Finish"; and pushed settings are answered.
    void lossyLinkDuplicatesAndReorders()
    {
        TestSegment segment;
        LoopbackScan scan(segment);
        QList<MacAddress> macs;
        for (int i = 1; i <= 20; ++i)
            macs << MacAddress(0x00, 0x11, 0x22, 0x00, 0x01, quint8(i));
        DevicesOnAir devices(segment, macs);
        const DeviceSessions& sessions = scan.service.Sessions();
        QStringList wentBack;
        std::set<MacAddress> finishedOnce;
        connect(&sessions, &DeviceSessions::DeviceChanged, this, [&](const MacAddress& mac) {
            const devInfo* device = sessions.Find(mac);
            if (device->shown.written && device->shown.status == ListedStatus::Finish)
                finishedOnce.insert(mac);
            else if (finishedOnce.count(mac))
                wentBack << mac.Text();
        });
        scan.service.Start(LoopbackPcAdapter(kLocalMac), QStringLiteral("admin"), QStringLiteral("pass"));
        const auto allFinished = [&] {
            return std::all_of(macs.begin(), macs.end(), [&](const MacAddress& mac) {
                const devInfo* device = sessions.Find(mac);
                return device && OutcomeOf(*device) == SessionOutcome::Finish;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 40000);

        for (const MacAddress& mac : macs) {
            // Copies share their sequence number: distinct numbers are distinct steps taken.
            std::map<QString, std::set<int>> stepSeqs;
            for (const QByteArray& datagram : devices.received) {
                const std::optional<ManagementHeader> header = DecodeHeader(datagram.constData(), datagram.size());
                if (!header || header->seq == 0 || header->destination != mac)
                    continue;
                const QByteArray text = datagram.mid(ManagementHeader::kLength);
                stepSeqs[QString::fromUtf8(text.left(text.indexOf("\r\n")))].insert(header->seq);
            }
            const size_t sessionsRun = stepSeqs[QStringLiteral("GET /api/tovmng/info")].size();
            for (const auto& [line, seqs] : stepSeqs) {
                if (!line.contains(QLatin1String("/user/login")))
                    QVERIFY2(seqs.size() <= sessionsRun, qPrintable(mac.Text() + QLatin1Char(' ') + line));
            }
        }
        QCOMPARE(wentBack, QStringList());
        QVERIFY(scan.service.Socket()->Resends() > 0);

        // The pushes' sessions show "Running" until they end again.
        finishedOnce.clear();
        for (const MacAddress& mac : macs)
            QVERIFY(scan.service.Sessions().ApplySettings(mac, QStringLiteral("{}\n")));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(macs.begin(), macs.end(),
                        [&](const MacAddress& mac) { return sessions.Find(mac)->push == PushOutcome::Answered; }),
            40000);
        for (const MacAddress& mac : macs)
            QVERIFY(devices.firmware[mac].applied >= 1);
        QCOMPARE(wentBack, QStringList());
        QCOMPARE(scan.diagnostics.text, QByteArray());
        scan.service.Stop();
    }
};

QTEST_GUILESS_MAIN(TestScanService)
#include "tst_scanservice.moc"
