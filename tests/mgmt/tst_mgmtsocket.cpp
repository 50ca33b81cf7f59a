// The management socket from bytes: what it sends, what it accepts, what it keeps and when
// it lets go, on a loopback segment. The receive path through the operating system is
// tst_mgmtdevsim's.
#include "../api/SessionReplies.h"
#include "MgmtTestSocket.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/ApiFraming.h"
#include "api/LoginDigest.h"
#include "devicelist/DeviceRowText.h"

#include <QSet>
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

// Sessions that send through a capturing socket, both reading one clock that the test moves on.
struct SessionsOnSocket {
    SessionsOnSocket(TestSegment& segment, const QString& password)
        : socket(&callback, LoopbackPcAdapter(), segment.Transport())
    {
        socket.Requests().SetSteadyClock([this] { return now; });
        sessions.SetClock([this] { return now; });
        sessions.SetSink(&socket);
        sessions.SetLogin(QStringLiteral("admin"), password);
    }
    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
    SessionsCallback callback{sessions};
    CapturingSocket socket;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /a"), &kDevice), 0);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /kept"), &kDevice), 0);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /kept"), &kDevice), 0);

        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /x"), nullptr), -22);
        QCOMPARE(socket.Requests().LastSeq(), 258);
        QCOMPARE(socket.SendRequest(QByteArray(65475, 'a'), &kDevice), -7);
        QCOMPARE(socket.Requests().LastSeq(), 258);

        // The same low byte while the first is kept: that number is passed over, and the
        // request goes out under the next one.
        socket.Requests().SetLastSeq(513);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /other"), &kDevice), 0);
        QCOMPARE(socket.Requests().LastSeq(), 515);
        QCOMPARE(socket.sent.size(), 2);
        QCOMPARE(socket.Requests().Kept().at({kDevice, 2}).request, QByteArrayLiteral("GET /kept"));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 3}).request, QByteArrayLiteral("GET /other"));
        QCOMPARE(quint8(socket.sent.last().at(10)), quint8(3));
        QCOMPARE(quint8(socket.sent.last().at(11)), quint8(2));

        // Refused only once every low byte is kept for the device; another device is not held up.
        for (int i = 0; i < 254; ++i)
            QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /fill"), &kDevice), 0);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /none left"), &kDevice), -16);
        QCOMPARE(socket.Requests().Kept().size(), size_t(256));
        static constexpr MacAddress kOther(0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcd);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /x"), &kOther), 0);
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
        QCOMPARE(socket.SendRequest(text.toUtf8(), &kDevice), result);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /kept"), &kDevice), 0);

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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /kept"), &kDevice), 0);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first"), &kDevice), 0);
        int sameKey = 1;
        int otherKey = 1;
        callback.duringApiReply = [&] {
            otherKey = socket.SendRequest(QByteArrayLiteral("GET /second"), &kDevice);
            socket.Requests().SetLastSeq(257);
            sameKey = socket.SendRequest(QByteArrayLiteral("GET /third"), &kDevice);
        };
        const QByteArray reply = Datagram(2, kLocal, kDeviceMac, "r");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(otherKey, 0);
        QCOMPARE(sameKey, 0);
        QCOMPARE(socket.Requests().Kept().size(), size_t(2));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 3}).request, QByteArrayLiteral("GET /second"));
        QCOMPARE(socket.Requests().Kept().at({kDevice, 4}).request, QByteArrayLiteral("GET /third"));
    }

    // Any host can answer a request, from as many MACs as it likes, and each record it makes
    // goes to make room for the next: what a reply taught of a MAC's round trip goes with its
    // requests, unless the device proved itself, whose session may start again.
    void forgottenStrangersLeaveNoRoundTrip_data()
    {
        QTest::addColumn<bool>("proved");
        QTest::newRow("a MAC that only replied") << false;
        QTest::newRow("a device that proved itself") << true;
    }
    void forgottenStrangersLeaveNoRoundTrip()
    {
        QFETCH(bool, proved);
        using namespace std::chrono_literals;
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        std::chrono::steady_clock::time_point now{};
        socket.Requests().SetSteadyClock([&] { return now; });
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /info"), &kDevice), 0);
        now += 5ms;
        const QByteArray reply = Datagram(2, kLocal, kDeviceMac, "x");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(callback.apiReplies.size(), 1);
        if (proved)
            socket.DeviceAnswered(kDevice);
        QCOMPARE(socket.TimeoutOf(kDevice), RoundTrip::Duration(RoundTrip::kFloor));

        socket.ForgetRequests(kDevice);
        QCOMPARE(socket.TimeoutOf(kDevice), RoundTrip::Duration(proved ? RoundTrip::kFloor : RoundTrip::kInitial));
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
    // drives nothing; the new session pushes the settings once, takes the reply to them, and
    // the row says "Running" until the device is read back.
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
        QVERIFY(after.proof.active && after.proof.answered);
        QVERIFY(!after.aborted);
        QCOMPARE(DeviceCellText(*sessions.Find(mac), kDeviceStatusColumn, UiLanguage::English),
                 QStringLiteral("Running"));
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
                QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /other"), &other), 0);
                if (round == 0) {
                    const QByteArray request = socket.sent.last();
                    const QByteArray reply = Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal,
                                                      QByteArray(reinterpret_cast<const char*>(other.data()), 6), "x");
                    socket.ParseDatagram(reply.constData(), int(reply.size()));
                    socket.DeviceAnswered(other);
                }
            }
        }
        answer(login);
        const devInfo& record = (*sessions.Find(mac));
        QCOMPARE(record.state, SessionState::Settings);
        QCOMPARE(pushes(), 0);
        QVERIFY(!record.settingsPushed);
        // A place comes free, and the dev/set goes out without waiting for a probe; its send fails.
        socket.failing = "/dev/set?";
        QTRY_COMPARE_WITH_TIMEOUT(pushes(), 1, int(4 * TolverinBootloaderToolUdpSocket::kInFlight.count()));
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

    // Requests that wait for a place in flight: those of devices that proved themselves go
    // first, in the order they were made, but one turn in kFirstTurnShare goes to a first
    // request whatever else waits; first requests go newest and oldest by turns. A device
    // forgotten meanwhile sends nothing, and a mere reply proves nothing.
    void waitingRequestsShareTheTurns()
    {
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        const auto mac = [](int i) { return MacAddress(0x00, 0x11, 0x22, 0x00, quint8(i >> 8), quint8(i)); };
        const MacAddress replied = mac(0xa00);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /replied1"), &replied), 0);
        const QByteArray request = socket.sent.last();
        const QByteArray reply = Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal,
                                          QByteArray(reinterpret_cast<const char*>(replied.data()), 6), "x");
        socket.ParseDatagram(reply.constData(), int(reply.size()));
        QCOMPARE(callback.apiReplies.size(), 1);
        std::vector<MacAddress> known;
        for (int i = 1; i <= 6; ++i) {
            known.push_back(mac(0xc00 + i));
            socket.DeviceAnswered(known.back());
        }

        for (int i = 0; i < TolverinBootloaderToolUdpSocket::kMaxInFlight; ++i) {
            const MacAddress stranger = mac(i);
            QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /fill"), &stranger), 0);
        }
        const qsizetype sentBefore = socket.sent.size();
        const MacAddress first1 = mac(0xb01), first2 = mac(0xb02), first3 = mac(0xb03), first4 = mac(0xb04);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first1"), &first1), 0);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first2"), &first2), 0);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /replied2"), &replied), 0);
        for (size_t i = 0; i < known.size(); ++i) {
            QCOMPARE(socket.SendRequest(QStringLiteral("GET /known%1").arg(i + 1).toUtf8(), &known[i]), 0);
            if (i == 2)
                QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first3"), &first3), 0);
        }
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first4"), &first4), 0);
        socket.ForgetRequests(first2);
        QCOMPARE(socket.sent.size(), sentBefore);

        // The strangers' places come free as their answers grow late.
        QTest::qWait(int(TolverinBootloaderToolUdpSocket::kInFlight.count()) + 50);
        socket.SendProbe();
        QStringList lines = RequestLines(socket.sent.mid(sentBefore));
        QCOMPARE(lines.takeLast(), QString()); // the probe
        QCOMPARE(lines.size(), 10);
        QStringList firsts;
        QStringList knowns;
        for (const QString& line : lines)
            (line.contains(QLatin1String("/known")) ? knowns : firsts) << line;
        QCOMPARE(knowns, QStringList({QStringLiteral("GET /known1"), QStringLiteral("GET /known2"),
                                      QStringLiteral("GET /known3"), QStringLiteral("GET /known4"),
                                      QStringLiteral("GET /known5"), QStringLiteral("GET /known6")}));
        // The device that only replied waits with the strangers; the newest and the oldest of
        // them go first.
        QCOMPARE(firsts.size(), 4);
        QCOMPARE(QSet<QString>(firsts.begin(), firsts.begin() + 2),
                 QSet<QString>({QStringLiteral("GET /first4"), QStringLiteral("GET /first1")}));
        QVERIFY(!firsts.contains(QStringLiteral("GET /first2")));
        // Known devices wait, yet one of the first four turns is a first request's.
        int firstsInFour = 0;
        for (int i = 0; i < TolverinBootloaderToolUdpSocket::kFirstTurnShare; ++i)
            firstsInFour += knowns.contains(lines[i]) ? 0 : 1;
        QCOMPARE(firstsInFour, 1);
    }

    // A late request goes again byte for byte, its full 16-bit sequence number included, each
    // copy waiting twice as long, and only while its reply can still come a time-out before
    // the ten seconds after the first copy are up. A device that answered before has its own,
    // shorter time-out. The first answer ends it; a second one is dropped.
    void lateRequestGoesAgainByteForByte_data()
    {
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<QList<int>>("sentAtMs");
        QTest::newRow("a device never heard") << false << QList<int>{0, 1000, 3000, 6000};
        QTest::newRow("a device that answered in 5 ms") << true << QList<int>{0, 200, 600, 1400, 3000, 6000};
    }
    void lateRequestGoesAgainByteForByte()
    {
        QFETCH(bool, answeredBefore);
        QFETCH(QList<int>, sentAtMs);
        using namespace std::chrono_literals;
        RecordingCallback callback;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        std::chrono::steady_clock::time_point now{};
        socket.Requests().SetSteadyClock([&] { return now; });
        if (answeredBefore) {
            QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /first"), &kDevice), 0);
            now += 5ms;
            const QByteArray reply = Datagram(2, kLocal, kDeviceMac, "x");
            socket.ParseDatagram(reply.constData(), int(reply.size()));
            socket.sent.clear();
        }
        socket.Requests().SetLastSeq(0x1233);
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /status"), &kDevice), 0);
        const QByteArray request = socket.sent.last();
        QCOMPARE(request.mid(10, 2).toHex(), QByteArray("3412"));
        const auto start = now;
        QList<int> sentAt{0};
        for (int step = 0; step < 130; ++step) {
            now += 100ms;
            const qsizetype before = socket.sent.size();
            socket.CheckLateReplies();
            if (socket.sent.size() > before) {
                QCOMPARE(socket.sent.last(), request);
                sentAt << int(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            }
        }
        QCOMPARE(sentAt, sentAtMs);
        QCOMPARE(socket.Resends(), quint64(sentAtMs.size() - 1));
        QCOMPARE(callback.late.size(), sentAtMs.size());

        // The answer to one copy, then the answer to another: handed on once.
        for (const int seq : {0x1234, 0x0034}) {
            const QByteArray reply = Datagram(seq, kLocal, kDeviceMac, "answer");
            socket.ParseDatagram(reply.constData(), int(reply.size()));
        }
        QCOMPARE(callback.apiReplies.size(), answeredBefore ? 2 : 1);
        QCOMPARE(callback.apiReplies.last().request, QStringLiteral("GET /status"));
    }

    // A request is late only after its device had its time to answer: not while it waited for a
    // place in flight, nor while its reply already waits in the transport to be handed on.
    void theToolsOwnQueuesAreNoLoss()
    {
        using namespace std::chrono_literals;
        RecordingCallback callback;
        callback.lateReply = LateReply::Leave;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        std::chrono::steady_clock::time_point now{};
        socket.Requests().SetSteadyClock([&] { return now; });
        for (int i = 0; i < TolverinBootloaderToolUdpSocket::kMaxInFlight; ++i) {
            const MacAddress stranger(0x00, 0x11, 0x22, 0x00, quint8(i >> 8), quint8(i));
            QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /fill"), &stranger), 0);
        }
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /waits"), &kDevice), 0);
        now += 1500ms;
        socket.CheckLateReplies();
        QCOMPARE(callback.late.size(), TolverinBootloaderToolUdpSocket::kMaxInFlight);
        QVERIFY(!callback.late.contains(kDevice));

        socket.SendProbe(); // the strangers' places are free by now, and the probe goes last
        const QByteArray waits = socket.sent.at(socket.sent.size() - 2);
        QCOMPARE(RequestLines({waits}), QStringList{QStringLiteral("GET /waits")});
        DeviceEnd device(segment);
        const QByteArray reply = Datagram(quint8(waits[10]) | quint8(waits[11]) << 8, kLocal, kDeviceMac, "answer");
        device.transport.SendTo(reply, {kLoopbackPcAddress, socket.Transport().LocalPort()});
        now += 2s;
        socket.CheckLateReplies();
        QVERIFY(!callback.late.contains(kDevice));
        QVERIFY(callback.apiReplies.isEmpty());
        QTRY_COMPARE(callback.apiReplies.size(), 1);
        socket.CheckLateReplies();
        QVERIFY(!callback.late.contains(kDevice));
        QCOMPARE(socket.Resends(), quint64(0));
    }

    // A reply that has come in but waits in the transport to be read answers its request,
    // however late it is read: the login does not start again, nor does a status read go again.
    void aReplyWaitingToBeReadIsNotLate_data()
    {
        QTest::addColumn<int>("heldAt");
        QTest::newRow("the challenge's reply") << int(SessionState::Challenge);
        QTest::newRow("a status read's reply") << int(SessionState::SystemStatus);
    }
    void aReplyWaitingToBeReadIsNotLate()
    {
        QFETCH(int, heldAt);
        using namespace std::chrono_literals;
        SessionsOnSocket fixture(segment, QStringLiteral("secret"));
        DeviceSessions& sessions = fixture.sessions;
        CapturingSocket& socket = fixture.socket;
        auto& now = fixture.now;
        const auto state = [&] { return int(sessions.Find(kDevice)->state); };
        const auto replyToLast = [&] {
            const QByteArray request = socket.sent.last();
            return Datagram(quint8(request[10]) | quint8(request[11]) << 8, kLocal, kDeviceMac,
                            GoodReply(SessionState(state())).toUtf8());
        };
        const QByteArray discovery = Datagram(0, kBroadcast, kDeviceMac, QByteArray::fromHex("c0a80114ffffff00"));
        socket.ParseDatagram(discovery.constData(), int(discovery.size()));
        while (state() != heldAt) {
            now += 5ms;
            const QByteArray reply = replyToLast();
            socket.ParseDatagram(reply.constData(), int(reply.size()));
        }

        DeviceEnd device(segment);
        device.transport.SendTo(replyToLast(), {kLoopbackPcAddress, socket.Transport().LocalPort()});
        const qsizetype sent = socket.sent.size();
        now += 1s; // five times the device's time-out
        socket.CheckLateReplies();
        QCOMPARE(socket.sent.size(), sent);
        QTRY_VERIFY(state() != heldAt);
        QCOMPARE(socket.Resends(), quint64(0));
        QCOMPARE(sessions.LoginRestarts(), quint64(0));
    }

    // Every device answers a probe at once, and a reply on its way queues behind those answers:
    // a request is late only once they have stopped coming for kProbeAnswersGap, or have held
    // it back past the longest time-out.
    void notLateWhileAProbesAnswersComeIn_data()
    {
        QTest::addColumn<int>("answersUntilMs");
        QTest::addColumn<int>("lateAtMs");
        // The device was never heard: its time-out is RoundTrip::kInitial, 1 s.
        const int gap = int(TolverinBootloaderToolUdpSocket::kProbeAnswersGap.count());
        QTest::newRow("no answers") << -1 << 1000;
        QTest::newRow("answers until its time-out") << 1000 << 1000 + gap;
        QTest::newRow("answers past its time-out") << 1500 << 1500 + gap;
        QTest::newRow("answers that never stop") << 10000 << 1000 + int(RoundTrip::kCeiling.count());
    }
    void notLateWhileAProbesAnswersComeIn()
    {
        QFETCH(int, answersUntilMs);
        QFETCH(int, lateAtMs);
        using namespace std::chrono_literals;
        RecordingCallback callback;
        callback.lateReply = LateReply::Leave;
        CapturingSocket socket(&callback, LoopbackPcAdapter(), segment.Transport());
        std::chrono::steady_clock::time_point now{};
        socket.Requests().SetSteadyClock([&] { return now; });
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /status"), &kDevice), 0);
        // Another device's answer to a probe.
        const QByteArray answer = Datagram(0, kBroadcast, Hex("00 11 22 00 00 01"), Hex("c0a80115 ffffff00"));
        int lateAt = -1;
        for (int ms = 10; ms <= 5000 && lateAt < 0; ms += 10) {
            now += 10ms;
            if (ms <= answersUntilMs && ms % 100 == 0)
                socket.ParseDatagram(answer.constData(), int(answer.size()));
            socket.CheckLateReplies();
            if (!callback.late.isEmpty())
                lateAt = ms;
        }
        QCOMPARE(lateAt, lateAtMs);
    }

    // A late login is never sent again as it was: the device makes a new challenge for each
    // challenge request, so the login starts again from its challenge under a new key, and a
    // late answer to the login given up answers nothing. Restarts are bounded per session.
    void lateLoginStartsAgainFromTheChallenge()
    {
        using namespace std::chrono_literals;
        SessionsOnSocket fixture(segment, QStringLiteral("secret"));
        DeviceSessions& sessions = fixture.sessions;
        CapturingSocket& socket = fixture.socket;
        auto& now = fixture.now;
        const auto seqOf = [](const QByteArray& datagram) { return quint8(datagram[10]) | quint8(datagram[11]) << 8; };
        const auto answer = [&](const QByteArray& request, const QString& text) {
            const QByteArray reply = Datagram(seqOf(request), kLocal, kDeviceMac, text.toUtf8());
            socket.ParseDatagram(reply.constData(), int(reply.size()));
        };
        // Past any time-out the device can have.
        const auto late = [&] {
            now += RoundTrip::kCeiling + 1ms;
            socket.CheckLateReplies();
        };
        const QByteArray discovery = Datagram(0, kBroadcast, kDeviceMac, QByteArray::fromHex("c0a80114ffffff00"));
        socket.ParseDatagram(discovery.constData(), int(discovery.size()));
        answer(socket.sent.last(), GoodReply(SessionState::Info));
        const QByteArray firstChallenge = socket.sent.last();
        QVERIFY(firstChallenge.endsWith("\r\n\r\n{}"));

        late();
        const QByteArray secondChallenge = socket.sent.last();
        QVERIFY(secondChallenge.endsWith("\r\n\r\n{}"));
        QVERIFY(seqOf(secondChallenge) != seqOf(firstChallenge));
        answer(firstChallenge, Reply(R"({"result":{"digest":"aaaa"}})"));
        QCOMPARE(socket.sent.last(), secondChallenge);
        answer(secondChallenge, Reply(R"({"result":{"digest":"bbbb"}})"));
        const QByteArray login = socket.sent.last();
        QVERIFY(login.contains(LoginAnswer(LoginSecret("admin", "secret"), "bbbb")));

        late();
        QVERIFY(socket.sent.last().endsWith("\r\n\r\n{}"));
        answer(login, Reply(R"({"result":{"token":"tok"}})"));
        QCOMPARE(sessions.Find(kDevice)->state, SessionState::Challenge);

        for (int round = 0; round < 2 * DeviceSessions::kMaxLoginRestarts; ++round)
            late();
        QCOMPARE(sessions.LoginRestarts(), quint64(DeviceSessions::kMaxLoginRestarts));
        QCOMPARE(RequestLines(socket.sent).count(QStringLiteral("POST /api/tovmng/1/user/login")),
                 2 + DeviceSessions::kMaxLoginRestarts);
        QCOMPARE(socket.Resends(), quint64(0));
        QCOMPARE(sessions.Find(kDevice)->state, SessionState::Challenge);
    }

    // A dev/set whose reply is late is never sent again, however long it waits: a device
    // applies every copy that reaches it, and the read-back tells whether the one sent took.
    void lateDevSetIsNeverSentAgain()
    {
        using namespace std::chrono_literals;
        SessionsOnSocket fixture(segment, QString());
        DeviceSessions& sessions = fixture.sessions;
        CapturingSocket& socket = fixture.socket;
        auto& now = fixture.now;
        int applied = 0;
        ManagementDevices devices(segment, {kDevice}, [&](const MacAddress& mac, const QByteArray& request) {
            // Every reply to a dev/set is lost on its way back.
            if (request.contains("/dev/set?")) {
                ++applied;
                return std::optional<QByteArray>();
            }
            return std::optional(GoodReply(sessions.Find(mac)->state).toUtf8());
        });
        socket.SendProbe();
        segment.DeliverAll();
        QCOMPARE(sessions.Find(kDevice)->state, SessionState::Done);
        QVERIFY(sessions.ApplySettings(kDevice, QStringLiteral("{}\n")));
        segment.DeliverAll();
        for (int round = 0; round < 4; ++round) {
            now += RoundTrip::kCeiling + 1ms;
            socket.CheckLateReplies();
            segment.DeliverAll();
        }
        QCOMPARE(applied, 1);
        QCOMPARE(RequestLines(socket.sent).filter(QStringLiteral("/dev/set?")).size(), 1);
        QCOMPARE(socket.Resends(), quint64(0));
        const devInfo& device = *sessions.Find(kDevice);
        QCOMPARE(device.state, SessionState::Settings);
        QVERIFY(device.proof.active && device.proof.attempts == 1 && !device.proof.answered);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /x"), &kDevice), 0);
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
        QCOMPARE(socket.SendRequest(QByteArrayLiteral("GET /x"), &kDevice), 0);
        QCOMPARE(socket.Requests().Kept().size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestMgmtSocket)
#include "tst_mgmtsocket.moc"
