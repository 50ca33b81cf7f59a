// The scan service without a window, its socket on a loopback segment whose devices answer
// every request: the sessions run to their end, and settings reach a device once and are
// proven on it.
#include "../api/SessionReplies.h"
#include "LoopbackDevices.h"
#include "MgmtTestSocket.h"

#include "api/LoginDigest.h"
#include "mgmt/ScanService.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <json/json.h>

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
// challenge request and checks the digest against it, and applies every dev/set it hears: its
// transmit power shows in its wireless status. Every datagram either way is lost with a
// chance; replies come twice, or held back until later ones have overtaken them. Seeded, so
// that a failure can be replayed.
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
        QByteArray power = "27";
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
        if (line.contains("/dev/set?")) {
            ++device.applied;
            static const QRegularExpression power(QStringLiteral(R"re("txpower" : "(\d+)")re"));
            if (const QRegularExpressionMatch match = power.match(QString::fromUtf8(request)); match.hasMatch())
                device.power = match.captured(1).toUtf8();
        }
        if (line.contains("name=wlan.status"))
            return ::Reply(R"({"result":{"status":[{"mode":"ap","power":")" + device.power + R"("}]}})").toUtf8();
        for (const SessionStep& step : kSessionChain) {
            if (line.contains(step.path))
                return GoodReply(step.state).toUtf8();
        }
        return std::nullopt;
    }

    QRandomGenerator random{34};
    QObject context;
};

// Radios that hold their settings and show them in their reads, each with a script of what
// goes wrong around its push: dev/sets lost on their way to it, its reply to one lost on the
// way back, a field it answers but never takes, a restart after new settings during which it
// hears nothing, probes included (for ever, for one that never comes back).
class ScriptedRadios : public DeviceEnd {
public:
    struct Script {
        int requestsLost = 0;
        bool replyLost = false;
        QByteArray ignore;
        int restartMs = 0; // -1: for ever
    };
    struct Radio {
        Script script;
        QByteArray ip = "10.213.0.2";
        QByteArray netmask = "255.255.255.0";
        QByteArray power = "27";
        int applied = 0;
        QDeadlineTimer silentUntil;
    };

    ScriptedRadios(TestSegment& segment, std::map<MacAddress, Script> scripts)
        : DeviceEnd(segment, [this](const QByteArray& datagram) { return Answer(datagram); })
    {
        for (const auto& [mac, script] : scripts)
            radios[mac].script = script;
    }

    std::map<MacAddress, Radio> radios;

private:
    QList<QByteArray> Answer(const QByteArray& datagram)
    {
        const std::optional<ManagementHeader> header = DecodeHeader(datagram.constData(), datagram.size());
        if (!header)
            return {};
        QList<QByteArray> replies;
        for (auto& [mac, radio] : radios) {
            if (!radio.silentUntil.hasExpired())
                continue;
            if (header->seq == 0)
                replies << ManagementDatagram({0, MacAddress::Broadcast(), mac}, QByteArray::fromHex("0ad50002ffffff00"));
            else if (header->destination == mac)
                if (const std::optional<QByteArray> reply = Serve(radio, datagram.mid(ManagementHeader::kLength)))
                    replies << ManagementDatagram({header->seq, header->source, mac}, *reply);
        }
        return replies;
    }

    std::optional<QByteArray> Serve(Radio& radio, const QByteArray& request)
    {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        if (line.contains("/dev/set?")) {
            Script& script = radio.script;
            if (script.requestsLost > 0) {
                --script.requestsLost;
                return std::nullopt;
            }
            ++radio.applied;
            Json::Value root;
            Json::Reader().parse(request.mid(request.indexOf("\r\n\r\n") + 4).toStdString(), root);
            const auto take = [&](const Json::Value& from, const char* name, QByteArray& to) {
                if (from.isMember(name) && script.ignore != name)
                    to = QByteArray::fromStdString(from[name].asString());
            };
            take(root["net"]["bridge"], "ip", radio.ip);
            take(root["net"]["bridge"], "netmask", radio.netmask);
            take(root["wlan"]["radio"][0], "txpower", radio.power);
            // The reply leaves before the radio restarts.
            if (script.restartMs != 0)
                radio.silentUntil = script.restartMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                         : QDeadlineTimer(script.restartMs);
            if (script.replyLost)
                return std::nullopt;
        }
        if (line.contains("/user/login"))
            return GoodReply(request.endsWith("\r\n\r\n{}") ? SessionState::Challenge : SessionState::Login).toUtf8();
        if (line.contains("path=net.bridge"))
            return ::Reply(R"({"result":{"dhcpc":false,"ip":")" + radio.ip + R"(","netmask":")" + radio.netmask
                           + R"("}})")
                .toUtf8();
        if (line.contains("name=wlan.status"))
            return ::Reply(R"({"result":{"status":[{"mode":"ap","power":")" + radio.power + R"("}]}})").toUtf8();
        for (const SessionStep& step : kSessionChain) {
            if (line.contains(step.path))
                return GoodReply(step.state).toUtf8();
        }
        return std::nullopt;
    }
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
    // or a row go back from "Finish"; and pushed settings are applied at most once each, and
    // read as applied exactly where they were.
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

        // The pushes show "Running" until they are decided.
        finishedOnce.clear();
        const QString settings =
            ScanService::SettingsText(ScanService::WirelessChoices{QStringLiteral("20 dBm"), {}, {}});
        for (const MacAddress& mac : macs)
            QVERIFY(scan.service.Sessions().ApplySettings(mac, settings));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(macs.begin(), macs.end(),
                        [&](const MacAddress& mac) { return sessions.Find(mac)->push != PushOutcome::None; }),
            60000);
        // Three dev/sets lost in a row leave a device without its settings, which it reads as.
        for (const MacAddress& mac : macs) {
            const int applied = devices.firmware[mac].applied;
            QVERIFY2(applied <= 1, qPrintable(mac.Text()));
            QCOMPARE(sessions.Find(mac)->push, applied == 1 ? PushOutcome::Applied : PushOutcome::NotApplied);
        }
        QCOMPARE(wentBack, QStringList());
        QCOMPARE(scan.diagnostics.text, QByteArray());
        scan.service.Stop();
    }

    // A configure proves each push on its device: a lost dev/set is pushed again and applied
    // once, a lost reply is not pushed again, a field not taken reads "not applied", a radio
    // that restarts is read once it is back, one never heard again is gone, and a push no read
    // shows is unconfirmed. None applies a push twice.
    void configureProvesEachPush()
    {
        using Script = ScriptedRadios::Script;
        using Result = ScanService::PushResult;
        struct Case {
            const char* name;
            Script script;
            bool distanceAlone;
            Result result;
            int devSets;
            int applied;
        };
        const Case cases[] = {
            // Dev/sets lost, reply lost, field ignored, restart ms.
            {"dev/set lost once", {1, false, {}, 0}, false, Result::Applied, 2, 1},
            {"reply lost", {0, true, {}, 0}, false, Result::Applied, 1, 1},
            {"address ignored", {0, false, "ip", 0}, false, Result::NotApplied, 1, 1},
            {"restarts for three seconds", {0, false, {}, 3000}, false, Result::Applied, 1, 1},
            {"never back", {0, false, {}, -1}, false, Result::Gone, 1, 1},
            {"distance alone", {0, false, {}, 0}, true, Result::Unconfirmed, 1, 1},
        };
        std::map<MacAddress, Script> scripts;
        std::map<MacAddress, QString> settings;
        for (quint8 i = 0; i < std::size(cases); ++i) {
            const MacAddress mac(0x00, 0x11, 0x22, 0x00, 0x02, i);
            scripts.emplace(mac, cases[i].script);
            settings.emplace(mac, cases[i].distanceAlone
                                      ? ScanService::SettingsText(ScanService::WirelessChoices{{}, {}, QStringLiteral("3000")})
                                      : ScanService::SettingsText(NetworkSettings{
                                            QStringLiteral("10.9.0.%1").arg(i + 10), QStringLiteral("255.255.0.0"),
                                            kBlankAddress, kBlankAddress, false, false, {}}));
        }
        TestSegment segment;
        LoopbackScan scan(segment);
        ScriptedRadios radios(segment, scripts);
        scan.service.Start(LoopbackPcAdapter(kLocalMac), QStringLiteral("admin"), QString());
        scan.service.Configure(settings);
        const MacAddress neverBack(0x00, 0x11, 0x22, 0x00, 0x02, 4);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(settings.begin(), settings.end(),
                                             [&](const auto& entry) {
                                                 const Result result = scan.service.ConfigureResult(entry.first);
                                                 return entry.first == neverBack
                                                        || (result != Result::Pending && result != Result::NotFound);
                                             }),
                                 40000);
        QVERIFY(!scan.service.ConfigureDone());
        scan.service.Stop();
        QVERIFY(scan.service.ConfigureDone());

        for (quint8 i = 0; i < std::size(cases); ++i) {
            const MacAddress mac(0x00, 0x11, 0x22, 0x00, 0x02, i);
            const Case& expected = cases[i];
            QCOMPARE(scan.service.ConfigureResult(mac), expected.result);
            const auto pushes = RequestLines(radios.received, mac).filter(QStringLiteral("/dev/set?"));
            QVERIFY2(pushes.size() == expected.devSets, expected.name);
            QVERIFY2(radios.radios[mac].applied == expected.applied, expected.name);
        }
        const devInfo& ignored = *scan.service.Sessions().Find(MacAddress(0x00, 0x11, 0x22, 0x00, 0x02, 2));
        QVERIFY(ignored.proof.mismatch);
        QCOMPARE(ignored.proof.mismatch->field, ProvenField::Ip);
        QCOMPARE(ignored.proof.mismatch->pushed, QStringLiteral("10.9.0.12"));
        QCOMPARE(ignored.proof.mismatch->read, QStringLiteral("10.213.0.2"));
        QCOMPARE(scan.diagnostics.text, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestScanService)
#include "tst_scanservice.moc"
