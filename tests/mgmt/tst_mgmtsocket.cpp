// The management socket from bytes: what it sends, what it accepts, what it keeps and when
// it lets go, on a loopback segment. The receive path through the operating system is
// tst_mgmtdevsim's.
#include "../api/SessionReplies.h"
#include "MgmtTestSocket.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/ApiFraming.h"
#include "devicelist/DeviceRowText.h"

#include <QTest>

#include <cerrno>

namespace {

constexpr MacAddress kDevice(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc);

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

const QByteArray kLocal = QByteArray(reinterpret_cast<const char*>(kLocalMac.data()), 6);
const QByteArray kDeviceMac = QByteArray(reinterpret_cast<const char*>(kDevice.data()), 6);
const QByteArray kBroadcast(6, char(0xff));
const QString kJsonHead = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");

// The first line of each request sent.
QStringList RequestLines(const QList<QByteArray>& sent)
{
    QStringList lines;
    for (const QByteArray& datagram : sent) {
        const QString text = QString::fromUtf8(datagram.mid(26));
        lines << text.left(text.indexOf(QLatin1String("\r\n")));
    }
    return lines;
}

// A socket whose sends of datagrams that hold `failing` fail, as a send error would.
class FailingSocket : public CapturingSocket {
public:
    using CapturingSocket::CapturingSocket;
    int SendDatagram(const char* data, int length) override
    {
        sent << QByteArray(data, length);
        if (!failing.isEmpty() && QByteArray(data, length).contains(failing))
            return -1;
        return TolverinBootloaderToolUdpSocket::SendDatagram(data, length);
    }
    QByteArray failing;
};

} // namespace

class TestMgmtSocket : public QObject {
    Q_OBJECT
private:
    TestSegment segment;

private slots:
    void probeIsTheBareHeader()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        socket.SendProbe();
        QCOMPARE(socket.sent.size(), 1);
        QCOMPARE(socket.sent[0].toHex(' '),
                 Hex("4b656c2d566f7261 00 00 0000 0000 ffffffffffff 000000000000").toHex(' '));
    }

    void requestBytes()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /a"), &kDevice), 0);
        QCOMPARE(socket.sent.size(), 1);
        QCOMPARE(socket.sent[0].toHex(' '),
                 Hex("4b656c2d566f7261 00 00 0200 0000 001122aabbcc 020000000001 474554202f61").toHex(' '));
    }

    // Kept under the device's MAC and the low byte of the sequence number; any reply from
    // that device whose low byte matches answers it.
    void replyMatchesByLowByte_data()
    {
        QTest::addColumn<int>("replySeq");
        QTest::addColumn<bool>("matches");
        QTest::newRow("2") << 2 << true;
        QTest::newRow("258") << 258 << true;
        QTest::newRow("514") << 514 << true;
        QTest::newRow("259") << 259 << false;
    }
    void replyMatchesByLowByte()
    {
        QFETCH(int, replySeq);
        QFETCH(bool, matches);
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        socket.Requests().SetLastSeq(257);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /kept"), &kDevice), 0);
        QCOMPARE(socket.Requests().Kept().size(), size_t(1));
        QCOMPARE(socket.Requests().Kept().begin()->first.Text(), QStringLiteral("001122aabbcc_2"));
        QCOMPARE(int(socket.Requests().Kept().begin()->second.seq), 2);

        const QByteArray reply = Datagram(replySeq, kLocal, kDeviceMac, "HTTP/1.1 200 OK");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(callback.apiReplies.size(), matches ? 1 : 0);
        if (matches) {
            QCOMPARE(callback.apiReplies[0].mac, kDeviceMac);
            QCOMPARE(callback.apiReplies[0].request, QStringLiteral("GET /kept"));
            QCOMPARE(callback.apiReplies[0].reply, QStringLiteral("HTTP/1.1 200 OK"));
            QVERIFY(socket.Requests().Kept().empty());
        }
    }

    void refusals()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        socket.Requests().SetLastSeq(257);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /kept"), &kDevice), 0);

        QCOMPARE(socket.SendRequest(QStringLiteral("GET /x"), nullptr), -22);
        QCOMPARE(socket.Requests().LastSeq(), 258);
        QCOMPARE(socket.SendRequest(QString(65475, QLatin1Char('a')), &kDevice), -7);
        QCOMPARE(socket.Requests().LastSeq(), 258);

        // The same low byte while the first is kept: that number is passed over, and the
        // request goes out under the next one.
        socket.Requests().SetLastSeq(513);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /other"), &kDevice), 0);
        QCOMPARE(socket.Requests().LastSeq(), 515);
        QCOMPARE(socket.sent.size(), 2);
        QCOMPARE(socket.Requests().Kept().at({kDevice, 2}).request, QStringLiteral("GET /kept"));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 3}).request, QStringLiteral("GET /other"));
        QCOMPARE(quint8(socket.sent.last().at(10)), quint8(3));
        QCOMPARE(quint8(socket.sent.last().at(11)), quint8(2));

        // Refused only once every low byte is kept for the device; another device is not held up.
        for (int i = 0; i < 254; ++i)
            QCOMPARE(socket.SendRequest(QStringLiteral("GET /fill"), &kDevice), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /none left"), &kDevice), -16);
        QCOMPARE(socket.Requests().Kept().size(), size_t(256));
        static constexpr MacAddress kOther(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcd);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /x"), &kOther), 0);
    }

    // The limit is on the narrow bytes, not on characters.
    void textLengthLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("datagramLength");
        QTest::newRow("65474 bytes") << QString(65474, QLatin1Char('a')) << 0 << 65500;
        QTest::newRow("65475 bytes") << QString(65475, QLatin1Char('a')) << -7 << 0;
        QTest::newRow("65474 bytes in two-byte characters") << QString(32737, QChar(0xe9)) << 0 << 65500;
        QTest::newRow("65476 bytes in two-byte characters") << QString(32738, QChar(0xe9)) << -7 << 0;
    }
    void textLengthLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(int, datagramLength);
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        QCOMPARE(socket.SendRequest(text, &kDevice), result);
        QCOMPARE(socket.sent.size(), datagramLength ? 1 : 0);
        if (datagramLength)
            QCOMPARE(int(socket.sent[0].size()), datagramLength);
    }

    void receiveChecks_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QByteArray>("discovery"); // what OnDiscoveryReply gets, null if not called
        QTest::addColumn<QString>("reply");        // what OnApiReply gets, null if not called

        const QByteArray addresses = Hex("c0a80114 ffffff00");
        const QByteArray discovery = Datagram(0, kBroadcast, kDeviceMac, addresses);
        QTest::newRow("discovery reply, 34 bytes") << discovery << kDeviceMac + addresses << QString();
        QTest::newRow("discovery reply, 26 bytes: MAC alone")
            << Datagram(0, kBroadcast, kDeviceMac) << kDeviceMac << QString();
        QTest::newRow("discovery reply to our own MAC") << Datagram(0, kLocal, kDeviceMac) << kDeviceMac << QString();

        QByteArray ninthByte = discovery;
        ninthByte[8] = 'x';
        QTest::newRow("tag without its zero") << ninthByte << QByteArray() << QString();
        QByteArray wrongTag = discovery;
        wrongTag[7] = 'b';
        QTest::newRow("other tag") << wrongTag << QByteArray() << QString();
        QTest::newRow("25 bytes") << Datagram(0, kBroadcast, kDeviceMac).left(25) << QByteArray() << QString();
        QTest::newRow("zero source MAC (our own probe)")
            << Datagram(0, kBroadcast, QByteArray(6, '\0'), addresses) << QByteArray() << QString();
        QTest::newRow("another station's MAC")
            << Datagram(0, Hex("020000000002"), kDeviceMac, addresses) << QByteArray() << QString();

        QTest::newRow("API reply") << Datagram(2, kLocal, kDeviceMac, "HTTP/1.1 200 OK\r\n") << QByteArray()
                                   << QStringLiteral("HTTP/1.1 200 OK\r\n");
        QTest::newRow("API reply stops at its first zero byte")
            << Datagram(2, kBroadcast, kDeviceMac, QByteArray("abc\0def", 7)) << QByteArray() << QStringLiteral("abc");
        QTest::newRow("API reply nobody asked for")
            << Datagram(3, kLocal, kDeviceMac, "x") << QByteArray() << QString();
        QTest::newRow("API reply from another device")
            << Datagram(2, kLocal, Hex("001122aabbcd"), "x") << QByteArray() << QString();
    }
    void receiveChecks()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, discovery);
        QFETCH(QString, reply);
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /kept"), &kDevice), 0);

        socket.ParseDatagram(datagram.constData(), int(datagram.size()));
        QCOMPARE(callback.discoveries.size(), discovery.isNull() ? 0 : 1);
        if (!discovery.isNull())
            QCOMPARE(callback.discoveries[0].toHex(), discovery.toHex());
        QCOMPARE(callback.apiReplies.size(), reply.isNull() ? 0 : 1);
        if (!reply.isNull())
            QCOMPARE(callback.apiReplies[0].reply, reply);
    }

    void duplicateReplyIsHandedOnOnce()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /kept"), &kDevice), 0);
        const QByteArray reply = Datagram(2, kLocal, kDeviceMac, "once");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(callback.apiReplies.size(), 1);
    }

    // The answered request stays kept while its callback runs, so a new request that comes
    // round to its key takes the next number instead; both new ones survive the removal.
    void callbackMaySendRequests()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /first"), &kDevice), 0);
        int sameKey = 1;
        int otherKey = 1;
        callback.duringApiReply = [&] {
            otherKey = socket.SendRequest(QStringLiteral("GET /second"), &kDevice);
            socket.Requests().SetLastSeq(257);
            sameKey = socket.SendRequest(QStringLiteral("GET /third"), &kDevice);
        };
        const QByteArray reply = Datagram(2, kLocal, kDeviceMac, "r");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(otherKey, 0);
        QCOMPARE(sameKey, 0);
        QCOMPARE(socket.Requests().Kept().size(), size_t(2));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 3}).request, QStringLiteral("GET /second"));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 4}).request, QStringLiteral("GET /third"));
    }

    // A lost session starts again with its kept requests forgotten, so that a late reply to
    // one of them is dropped instead of driving the new session; other devices keep theirs.
    void restartForgetsTheLostSessionsRequests()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        SessionsCallback callback(sessions);
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        sessions.SetSink(&socket);
        sessions.SetLogin(QStringLiteral("admin"), QString());
        // The sessions' clock, moved on by the test; it starts at the steady clock's time, by which
        // the socket keeps since when replies are awaited.
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        sessions.SetClock([&] { return now; });
        const QByteArray local(reinterpret_cast<const char*>(kLocalMac.data()), 6);
        const MacAddress mac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
        const QByteArray device(reinterpret_cast<const char*>(mac.data()), 6);
        const QByteArray neighbour = QByteArray::fromHex("001122334456");
        const auto receive = [&](const QByteArray& datagram) {
            socket.ParseDatagram(datagram.constData(), int(datagram.size()));
        };
        const auto discover = [&](const QByteArray& mac) {
            receive(Datagram(0, QByteArray(6, '\xff'), mac, QByteArray::fromHex("c0a80114ffffff00")));
        };
        const QString info = kJsonHead
                             + QStringLiteral(R"({"result":{"build":"%1-2.4.1","version":"2.4.1"}})")
                                   .arg(QString::fromLatin1(kFirmwareBuildTag));

        discover(device);                                   // info request, sequence number 2
        discover(neighbour);                                // 3
        receive(Datagram(2, local, device, info.toUtf8())); // challenge request, 4
        now += std::chrono::seconds(11);
        discover(device); // the challenge went unanswered: info request again, 5
        QCOMPARE(int((*sessions.Find(mac)).state), 1);
        const QString infoRequest = QStringLiteral("GET /api/tovmng/info");
        QCOMPARE(RequestLines(socket.sent),
                 QStringList({infoRequest, infoRequest, QStringLiteral("POST /api/tovmng/1/user/login"), infoRequest}));
        std::vector<QString> kept;
        for (const auto& entry : socket.Requests().Kept())
            kept.push_back(entry.first.Text());
        QCOMPARE(kept, std::vector<QString>({QStringLiteral("001122334455_5"), QStringLiteral("001122334456_3")}));

        receive(
            Datagram(4, local, device, (kJsonHead + QStringLiteral(R"({"result":{"digest":"5f2b9a0c"}})")).toUtf8()));
        QCOMPARE(int((*sessions.Find(mac)).state), 1);
        QCOMPARE(socket.sent.size(), 4);
        receive(Datagram(5, local, device, info.toUtf8()));
        QCOMPARE(int((*sessions.Find(mac)).state), 2);
    }

    // A Config press lands while the device's status session waits for its bridge
    // configuration. The press forgets the session's kept request, so the late reply to it
    // drives nothing; the new session pushes the settings once and the row ends on "Finish".
    void configPressInTheMiddleOfAStatusSession()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        SessionsCallback callback(sessions);
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        sessions.SetSink(&socket);
        sessions.SetLogin(QStringLiteral("admin"), QString());
        const MacAddress mac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
        const QByteArray device(reinterpret_cast<const char*>(mac.data()), 6);
        // Answers the last request sent, with its sequence number.
        const auto answer = [&](const QByteArray& request, const QString& reply) {
            const QByteArray datagram =
                Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal, device, reply.toUtf8());
            socket.ParseDatagram(datagram.constData(), int(datagram.size()));
        };
        const auto answerUntil = [&](SessionState state) {
            for (int step = 0; step < 12 && (*sessions.Find(mac)).state != state; ++step)
                answer(socket.sent.last(), GoodReply((*sessions.Find(mac)).state));
        };
        const QByteArray discovery = Datagram(0, kBroadcast, device, QByteArray::fromHex("c0a80114ffffff00"));
        socket.ParseDatagram(discovery.constData(), int(discovery.size()));
        answerUntil(SessionState::BridgeConfig);
        const QByteArray waiting = socket.sent.last();

        QVERIFY(sessions.ApplySettings(mac, QStringLiteral("{}\n")));
        answer(waiting, GoodReply(SessionState::BridgeConfig));
        QCOMPARE((*sessions.Find(mac)).state, SessionState::Info);
        answerUntil(SessionState::Done);
        answer(socket.sent.last(), GoodReply(SessionState::Done));

        const QStringList lines = RequestLines(socket.sent);
        QCOMPARE(lines.filter(QStringLiteral("/dev/set?")).size(), 1);
        const devInfo& after = (*sessions.Find(mac));
        QCOMPARE(after.push, PushOutcome::Answered);
        QVERIFY(!after.aborted);
        QCOMPARE(DeviceCellText(*sessions.Find(mac), kDeviceStatusColumn, UiLanguage::English),
                 QStringLiteral("Finish"));
        QCOMPARE(diagnostics.text, QByteArray());
    }

    // Settings are pushed once they have left the socket: a dev/set waiting for its turn has
    // not, and one whose send failed never does, so the session that mends it pushes again.
    void settingsArePushedWhenTheDevSetLeaves()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        SessionsCallback callback(sessions);
        FailingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        sessions.SetSink(&socket);
        sessions.SetLogin(QStringLiteral("admin"), QString());
        // Where the socket's clock stands, moved on by the test: the socket keeps since when replies
        // are awaited, the sessions read it against this clock.
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        sessions.SetClock([&] { return now; });
        const MacAddress mac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
        const QByteArray device(reinterpret_cast<const char*>(mac.data()), 6);
        const auto answer = [&](const QByteArray& request) {
            const QByteArray datagram = Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal, device,
                                                 GoodReply((*sessions.Find(mac)).state).toUtf8());
            socket.ParseDatagram(datagram.constData(), int(datagram.size()));
        };
        const auto answerLast = [&] { answer(socket.sent.last()); };
        const auto discover = [&] {
            const QByteArray discovery = Datagram(0, kBroadcast, device, QByteArray::fromHex("c0a80114ffffff00"));
            socket.ParseDatagram(discovery.constData(), int(discovery.size()));
        };
        const auto pushes = [&] { return RequestLines(socket.sent).filter(QStringLiteral("/dev/set?")).size(); };
        discover();
        while ((*sessions.Find(mac)).state != SessionState::Done)
            answerLast();
        answerLast();
        QVERIFY(sessions.ApplySettings(mac, QStringLiteral("{}\n")));
        while ((*sessions.Find(mac)).state != SessionState::Login)
            answerLast();

        // Every place in flight taken by requests of other devices that answered before, and
        // one more of theirs waiting: the dev/set waits its turn behind it.
        const QByteArray login = socket.sent.last();
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < TolverinBootloaderToolUdpSocket::kMaxInFlight; ++i) {
                const MacAddress other(0x00, 0x11, 0x22, 0x00, quint8(i >> 8), quint8(i));
                QCOMPARE(socket.SendRequest(QStringLiteral("GET /other"), &other), 0);
                if (round == 0) {
                    const QByteArray request = socket.sent.last();
                    const QByteArray reply = Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal,
                                                      QByteArray(reinterpret_cast<const char*>(other.data()), 6), "x");
                    socket.ParseDatagram(reply.constData(), int(reply.size()));
                }
            }
        }
        answer(login);
        const devInfo& record = (*sessions.Find(mac));
        QCOMPARE(record.state, SessionState::Settings);
        QCOMPARE(pushes(), 0);
        QVERIFY(!record.settingsPushed);
        QTest::qWait(int(TolverinBootloaderToolUdpSocket::kInFlight.count()) + 50);
        socket.failing = "/dev/set?";
        socket.SendProbe();
        QCOMPARE(pushes(), 1);
        QVERIFY(!record.settingsPushed);

        socket.failing.clear();
        now += std::chrono::seconds(11);
        discover();
        while ((*sessions.Find(mac)).state != SessionState::Settings)
            answerLast();
        QCOMPARE(pushes(), 2);
        QVERIFY(record.settingsPushed);
        QVERIFY(record.pushSentAt == now);
    }

    // Requests that wait for a place in flight: those of devices that answered before go
    // first, in the order they were made; then first requests, the newest first. A device
    // forgotten meanwhile sends nothing, and one device's requests keep their order.
    void waitingRequestsGoAnsweredFirstThenNewestFirst()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        const auto mac = [](int i) { return MacAddress(0x00, 0x11, 0x22, 0x00, quint8(i >> 8), quint8(i)); };
        const MacAddress known = mac(0xa00);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /known1"), &known), 0);
        const QByteArray request = socket.sent.last();
        const QByteArray reply = Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal,
                                          QByteArray(reinterpret_cast<const char*>(known.data()), 6), "x");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(callback.apiReplies.size(), 1);

        for (int i = 0; i < TolverinBootloaderToolUdpSocket::kMaxInFlight; ++i) {
            const MacAddress stranger = mac(i);
            QCOMPARE(socket.SendRequest(QStringLiteral("GET /fill"), &stranger), 0);
        }
        const qsizetype sentBefore = socket.sent.size();
        const MacAddress first1 = mac(0xb01), first2 = mac(0xb02), first3 = mac(0xb03), first4 = mac(0xb04);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /first1"), &first1), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /first2"), &first2), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /known2"), &known), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /first3"), &first3), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /known3"), &known), 0);
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /first4"), &first4), 0);
        socket.ForgetRequests(first2);
        QCOMPARE(socket.sent.size(), sentBefore);

        // The strangers' places come free as their answers grow late.
        QTest::qWait(int(TolverinBootloaderToolUdpSocket::kInFlight.count()) + 50);
        socket.SendProbe();
        QCOMPARE(
            RequestLines(socket.sent.mid(sentBefore)),
            QStringList({QStringLiteral("GET /known2"), QStringLiteral("GET /known3"), QStringLiteral("GET /first4"),
                         QStringLiteral("GET /first3"), QStringLiteral("GET /first1"), QString()}));
        QCOMPARE(callback.sent.mid(callback.sent.size() - 5),
                 QList<MacAddress>({known, known, first4, first3, first1}));
    }

    void creationFailure()
    {
        RecordingCallback callback;
        // Not an address of the segment, so the transport does not open.
        CapturingSocket socket(&callback, Adapter::At(0, QStringLiteral("10.213.0.99")), segment.Transport());
        QCOMPARE(socket.messageBoxes.texts,
                 QStringList{QStringLiteral("Service UDP Socket Create() failed: %1").arg(EADDRNOTAVAIL)});
        QVERIFY(socket.CreateFailed());

        // Requests are still built and kept; the probe does nothing, not even the purge.
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /x"), &kDevice), 0);
        socket.now = socket.now.addSecs(3600 + 300);
        socket.SendProbe();
        QCOMPARE(socket.sent.size(), 1);
        QCOMPARE(socket.Requests().Kept().size(), size_t(1));
    }

    void requestIsKeptWhenTheSendFails()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        socket.Transport().Close();
        QCOMPARE(socket.SendRequest(QStringLiteral("GET /x"), &kDevice), 0);
        QCOMPARE(socket.Requests().Kept().size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestMgmtSocket)
#include "tst_mgmtsocket.moc"
