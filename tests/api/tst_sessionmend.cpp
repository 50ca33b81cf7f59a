// A session that lost a reply starts again at the device's next discovery reply, without a
// socket: replies are handed to the chain directly and the clock is the test's.
#include "SessionReplies.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/DeviceSessions.h"
#include "config/NetworkSettings.h"
#include "config/WirelessSettings.h"
#include "devicelist/DeviceRowModel.h"

#include <QTest>

#include <json/json.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PushOutcome)

namespace {

using Time = std::chrono::steady_clock::time_point;

constexpr MacAddress kMac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
const QByteArray kDiscovery = QByteArray::fromHex("001122334455c0a80114ffffff00");
const QString kSettings = QStringLiteral("{\n   \"wireless\" : {\n      \"txpower\" : \"20\"\n   }\n}\n");

// Stands in for the socket: each request leaves at once, unless told to hold them back, and
// its reply is awaited from then on by the test's clock.
class LeavingSink : public RequestSink {
public:
    LeavingSink(DeviceSessions& sessions, const Time& now)
        : sessions(sessions)
        , now(now)
    {
    }
    int SendRequest(QByteArray request, const MacAddress* mac) override
    {
        sent << QString::fromUtf8(request);
        // A session has one request out at a time.
        awaited = {true, std::nullopt};
        if (!holdBack)
            Leave(*mac);
        return 0;
    }
    void ForgetRequests(const MacAddress&) override
    {
        ++forgotten;
        awaited = {};
    }
    AwaitedReply Awaited(const MacAddress&) const override { return awaited; }
    void DeviceAnswered(const MacAddress&) override {}
    // The request held back leaves now.
    void Leave(const MacAddress& mac)
    {
        awaited.since = now;
        sessions.OnRequestSent(mac);
    }

    DeviceSessions& sessions;
    const Time& now;
    bool holdBack = false;
    QStringList sent;
    int forgotten = 0;
    AwaitedReply awaited;
};

// A radio behind the chain that holds its settings and shows them in its reads. It applies
// every dev/set that reaches it, but for a field it is told to ignore.
struct Radio {
    QString ip = QStringLiteral("192.168.1.20");
    QString netmask = QStringLiteral("255.255.255.0");
    QString power = QStringLiteral("27");
    QString ignore;
    // The first so many dev/sets are lost on their way to it.
    int requestsLost = 0;
    // Its replies to dev/set are lost on their way back.
    bool replyLost = false;
    // It answers no request any more.
    bool silent = false;
    int applied = 0;

    QString ReplyTo(SessionState state) const
    {
        if (state == SessionState::BridgeConfig)
            return Reply(QStringLiteral(R"({"result":{"dhcpc":false,"ip":"%1","netmask":"%2"}})")
                             .arg(ip, netmask)
                             .toUtf8());
        if (state == SessionState::WirelessStatus)
            return Reply(QStringLiteral(R"({"result":{"status":[{"mode":"ap","power":"%1","channel":"149",)"
                                        R"("frequency":"5745","width":"40"}]}})")
                             .arg(power)
                             .toUtf8());
        return GoodReply(state);
    }
    // Whether a reply to the dev/set comes back.
    bool Take(const QString& settings)
    {
        if (requestsLost > 0) {
            --requestsLost;
            return false;
        }
        ++applied;
        Json::Value root;
        Json::Reader().parse(settings.toStdString(), root);
        const auto take = [this](const Json::Value& from, const char* name, QString& to) {
            if (from.isMember(name) && ignore != QLatin1String(name))
                to = QString::fromStdString(from[name].asString());
        };
        take(root["net"]["bridge"], "ip", ip);
        take(root["net"]["bridge"], "netmask", netmask);
        take(root["wlan"]["radio"][0], "txpower", power);
        return !replyLost;
    }
};

// The chain of one device, no socket behind it, on a clock that moves only when told.
class Chain {
public:
    Chain()
    {
        sessions.SetLogin(QStringLiteral("admin"), QStringLiteral("secret"));
        sessions.SetClock([this] { return now; });
        sessions.SetSink(&sink);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    void Discover() { sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(kDiscovery.constData()), 14); }
    void Answer(const QString& reply) { sessions.OnApiReply(kMac, reply.toUtf8()); }
    // Answers every request well until the session waits in `state`. False if it never does.
    bool AnswerUntil(SessionState state)
    {
        for (int step = 0; step < 12; ++step) {
            if (Device().state == state)
                return true;
            Answer(GoodReply(Device().state));
        }
        return false;
    }
    const devInfo& Device() { return *sessions.Find(kMac); }

    // The device finished a status session and has settings handed to it; its dev/set went
    // out at `now`.
    void PushSettings()
    {
        Discover();
        AnswerUntil(SessionState::Done);
        Answer(GoodReply(SessionState::Done));
        sessions.ApplySettings(kMac, kSettings);
        AnswerUntil(SessionState::Settings);
    }
    // Lets the radio answer the session's requests until the sessions end or wait for a reply
    // that does not come.
    void Serve(Radio& radio)
    {
        for (int step = 0; step < 40 && Device().awaitingReply && !radio.silent; ++step) {
            const SessionState state = Device().state;
            if (state == SessionState::Settings && !radio.Take(Device().settings))
                return;
            Answer(radio.ReplyTo(state));
        }
    }
    QString Status() { return rows.data(rows.index(0, 5)).toString(); }
    int Pushes() const { return int(sink.sent.filter(QStringLiteral("/dev/set?")).size()); }

    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
    DeviceRowModel rows{sessions, UiLanguage::English};
    Time now{};
    LeavingSink sink{sessions, now};
};

} // namespace

class TestSessionMend : public QObject {
    Q_OBJECT
private slots:
    // The session's request goes out at 0 while it waits in `waitIn`; a reply may come at
    // `replyAt`; the device's discovery reply arrives at `discoveryAt`.
    void restartOnlyWhenAReplyIsOverdue_data()
    {
        QTest::addColumn<int>("waitIn");
        QTest::addColumn<QString>("reply"); // empty: none comes
        QTest::addColumn<int>("replyAt");   // ms
        QTest::addColumn<int>("discoveryAt");
        QTest::addColumn<bool>("restarted");

        const QString none;
        QTest::newRow("info unanswered for 10 s") << 1 << none << 0 << 10000 << false;
        QTest::newRow("info unanswered for 10.001 s") << 1 << none << 0 << 10001 << true;
        QTest::newRow("status unanswered for an hour") << 5 << none << 0 << 3600000 << true;
        QTest::newRow("logout unanswered") << 13 << none << 0 << 10001 << true;
        QTest::newRow("answered at 9 s, the next request waits 10 s")
            << 5 << GoodReply(SessionState::SystemStatus) << 9000 << 19000 << false;
        QTest::newRow("answered at 9 s, the next request waits 10.001 s")
            << 5 << GoodReply(SessionState::SystemStatus) << 9000 << 19001 << true;
        QTest::newRow("failed status read logs out, logout unanswered")
            << 8 << Reply(R"({"error":"busy"})") << 0 << 10001 << true;
        // Sessions that a reply ended or left where it was wait for nothing.
        QTest::newRow("challenge without a result stops the session")
            << 2 << Reply(R"({"error":"busy"})") << 0 << 3600000 << false;
        QTest::newRow("foreign firmware ends the session")
            << 1 << Reply(R"({"result":{"build":"ACME-FW-NG-1.0.3","version":"1.0.3"}})") << 0 << 3600000 << false;
        QTest::newRow("refused login ends the session")
            << 3 << Reply(R"({"result":{"error":"login denied"}})") << 0 << 3600000 << false;
        QTest::newRow("logout reply ends the session") << 13 << GoodReply(SessionState::Done) << 0 << 3600000 << false;
        QTest::newRow("unreadable reply ends the session")
            << 1 << Reply(R"({"result":{"build":1,"version":"2.4.1"}})") << 0 << 3600000 << false;
    }
    void restartOnlyWhenAReplyIsOverdue()
    {
        QFETCH(int, waitIn);
        QFETCH(QString, reply);
        QFETCH(int, replyAt);
        QFETCH(int, discoveryAt);
        QFETCH(bool, restarted);

        Chain chain;
        chain.Discover();
        QVERIFY(chain.AnswerUntil(SessionState(waitIn)));
        if (!reply.isEmpty()) {
            chain.now = Time(std::chrono::milliseconds(replyAt));
            chain.Answer(reply);
        }
        const devInfo before = chain.Device();
        const AwaitedReply awaitedBefore = chain.sink.Awaited(kMac);
        chain.now = Time(std::chrono::milliseconds(discoveryAt));
        chain.Discover();

        const devInfo& after = chain.Device();
        QCOMPARE(chain.sessions.Devices().size(), size_t(1));
        if (restarted) {
            QCOMPARE(after.state, SessionState::Info);
            QVERIFY(after.awaitingReply && chain.sink.Awaited(kMac).since == chain.now);
        } else {
            QCOMPARE(after.state, before.state);
            QVERIFY(after.awaitingReply == before.awaitingReply
                    && chain.sink.Awaited(kMac).since == awaitedBefore.since);
        }
    }

    // Settings handed to a device whose status session had finished; the reply to the
    // request of `lostIn` never comes, and the session starts again.
    void settingsGoOutOnce_data()
    {
        QTest::addColumn<int>("lostIn");
        QTest::addColumn<bool>("pushedAgain");
        QTest::newRow("info reply lost") << 1 << true;
        QTest::newRow("challenge lost") << 2 << true;
        QTest::newRow("login reply lost") << 3 << true;
        QTest::newRow("dev/set reply lost") << 4 << false;
        QTest::newRow("logout reply lost after dev/set") << 13 << false;
    }
    void settingsGoOutOnce()
    {
        QFETCH(int, lostIn);
        QFETCH(bool, pushedAgain);

        Chain chain;
        chain.Discover();
        QVERIFY(chain.AnswerUntil(SessionState::Done));
        chain.Answer(GoodReply(SessionState::Done));
        QVERIFY(chain.sessions.ApplySettings(kMac, kSettings));
        QVERIFY(chain.AnswerUntil(SessionState(lostIn)));

        chain.now += 11s;
        chain.Discover();
        QCOMPARE(chain.Device().state, SessionState::Info);
        QVERIFY(chain.AnswerUntil(SessionState::Login));
        chain.Answer(GoodReply(SessionState::Login));
        QCOMPARE(chain.Device().state, pushedAgain ? SessionState::Settings : SessionState::SystemStatus);
        QCOMPARE(chain.Device().settings, kSettings);

        // New settings from a Config button go out, though the earlier ones were pushed.
        QVERIFY(chain.AnswerUntil(SessionState::Done));
        QVERIFY(chain.sessions.ApplySettings(kMac, kSettings));
        QVERIFY(chain.AnswerUntil(SessionState::Login));
        chain.Answer(GoodReply(SessionState::Login));
        QCOMPARE(chain.Device().state, SessionState::Settings);
    }

    // What becomes of a push, unproven, whose dev/set left at 0: a reply (at `replyAt`, or
    // none), then the step that may end its wait.
    void pushOutcome_data()
    {
        QTest::addColumn<int>("replyAt"); // ms; -1: none
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("thenAt");
        QTest::addColumn<PushOutcome>("outcome");
        using enum PushOutcome;
        QTest::newRow("answered at once") << 0 << QStringLiteral("") << 0 << Answered;
        QTest::newRow("answered at 9.9 s, checked at 20 s") << 9900 << QStringLiteral("expire") << 20000 << Answered;
        QTest::newRow("no reply, checked at 10 s") << -1 << QStringLiteral("expire") << 10000 << None;
        QTest::newRow("no reply, checked at 10.001 s") << -1 << QStringLiteral("expire") << 10001 << Unanswered;
        QTest::newRow("no reply until the session starts again")
            << -1 << QStringLiteral("discover") << 10001 << Unanswered;
        QTest::newRow("no reply before another Config press") << -1 << QStringLiteral("config") << 3000 << Unanswered;
        QTest::newRow("no reply before the time-out") << -1 << QStringLiteral("give up") << 3000 << Unanswered;
        QTest::newRow("a late reply that still finds its request") << 11000 << QStringLiteral("") << 0 << Answered;
    }
    void pushOutcome()
    {
        QFETCH(int, replyAt);
        QFETCH(QString, then);
        QFETCH(int, thenAt);
        QFETCH(PushOutcome, outcome);
        Chain chain;
        chain.sessions.SetProvePushes(false);
        chain.PushSettings();
        const devInfo& device = chain.Device();
        QVERIFY(device.settingsPushed);
        QVERIFY(device.pushSentAt == chain.now);

        if (replyAt > 10000) {
            chain.now = Time(std::chrono::milliseconds(10001));
            chain.sessions.ExpirePushes();
            QCOMPARE(device.push, PushOutcome::Unanswered);
        }
        if (replyAt >= 0) {
            chain.now = Time(std::chrono::milliseconds(replyAt));
            chain.Answer(GoodReply(SessionState::Settings));
        }
        chain.now = Time(std::chrono::milliseconds(thenAt));
        if (then == QLatin1String("expire"))
            chain.sessions.ExpirePushes();
        else if (then == QLatin1String("discover"))
            chain.Discover();
        else if (then == QLatin1String("config"))
            chain.sessions.ApplySettings(kMac, kSettings);
        else if (then == QLatin1String("give up"))
            chain.sessions.GiveUpPushes();

        QCOMPARE(device.push, outcome);
        QCOMPARE(device.pushSentAt.has_value(), outcome == PushOutcome::None);
        const DeviceRowModel& rows = chain.rows;
        QCOMPARE(chain.Status() == QLatin1String("No reply"), outcome == PushOutcome::Unanswered);
        QCOMPARE(rows.data(rows.index(0, 5), Qt::ToolTipRole).toString(),
                 outcome == PushOutcome::Unanswered
                     ? QStringLiteral("The settings were sent, and the device did not answer.")
                     : QString());
        // Nothing is pushed again on its own.
        QCOMPARE(chain.Pushes(), 1);
    }

    // A push is proven on the radio: after each attempt it is read back, and only an attempt
    // whose dev/set had no reply and whose read-back shows none of it is made again, up to
    // three in all.
    void pushIsProvenOnTheRadio_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("ignore");
        QTest::addColumn<int>("requestsLost");
        QTest::addColumn<bool>("replyLost");
        QTest::addColumn<QString>("then"); // "read", "gone": never heard again, "cut": heard, not read
        QTest::addColumn<PushOutcome>("outcome");
        QTest::addColumn<int>("devSets");
        QTest::addColumn<int>("applied");
        QTest::addColumn<QString>("mismatch"); // field: pushed, read

        const QString address = BuildNetworkSettings(
            {QStringLiteral("10.9.0.5"), QStringLiteral("255.255.0.0"), kBlankAddress, kBlankAddress, false, false, {}});
        const QString power = BuildWirelessSettings(QStringLiteral("20 dBm"), QStringLiteral(" "), QStringLiteral(" "));
        const QString unreadable =
            BuildWirelessSettings(QStringLiteral(" "), QStringLiteral("20/40"), QStringLiteral("3000 m"));
        const QString read = QStringLiteral("read");
        const QString none;
        using enum PushOutcome;
        QTest::newRow("taken") << address << none << 0 << false << read << Applied << 1 << 1 << none;
        QTest::newRow("dev/set lost once: pushed again, applied once")
            << address << none << 1 << false << read << Applied << 2 << 1 << none;
        QTest::newRow("dev/set lost three times")
            << address << none << 3 << false << read << NotApplied << 3 << 0
            << QStringLiteral("ip: 10.9.0.5, 192.168.1.20");
        QTest::newRow("reply lost: applied, not pushed again")
            << address << none << 0 << true << read << Applied << 1 << 1 << none;
        QTest::newRow("address ignored, answered")
            << address << QStringLiteral("ip") << 0 << false << read << NotApplied << 1 << 1
            << QStringLiteral("ip: 10.9.0.5, 192.168.1.20");
        QTest::newRow("address ignored, reply lost, netmask taken")
            << address << QStringLiteral("ip") << 0 << true << read << NotApplied << 1 << 1
            << QStringLiteral("ip: 10.9.0.5, 192.168.1.20");
        QTest::newRow("power read back as a number") << power << none << 0 << false << read << Applied << 1 << 1 << none;
        QTest::newRow("power ignored")
            << power << QStringLiteral("txpower") << 0 << false << read << NotApplied << 1 << 1
            << QStringLiteral("txpower: 20, 27");
        QTest::newRow("nothing pushed is in a read") << unreadable << none << 0 << false << read << Unconfirmed << 1 << 1
                                                     << none;
        QTest::newRow("never heard again") << address << none << 0 << false << QStringLiteral("gone") << Gone << 1 << 1
                                           << none;
        QTest::newRow("heard again, read-back cut short")
            << address << none << 0 << false << QStringLiteral("cut") << Unconfirmed << 1 << 1 << none;
    }
    void pushIsProvenOnTheRadio()
    {
        QFETCH(QString, settings);
        QFETCH(QString, ignore);
        QFETCH(int, requestsLost);
        QFETCH(bool, replyLost);
        QFETCH(QString, then);
        QFETCH(PushOutcome, outcome);
        QFETCH(int, devSets);
        QFETCH(int, applied);
        QFETCH(QString, mismatch);

        Chain chain;
        Radio radio{.ignore = ignore, .requestsLost = requestsLost, .replyLost = replyLost};
        chain.Discover();
        chain.Serve(radio);
        QVERIFY(chain.sessions.ApplySettings(kMac, settings));
        chain.Serve(radio);
        if (then == QLatin1String("gone"))
            radio.silent = true;
        for (int round = 0; round < 4 && chain.Device().proof.active; ++round) {
            chain.now += DeviceSessions::kPushSettle;
            if (then == QLatin1String("gone"))
                continue;
            chain.Discover();
            if (then == QLatin1String("cut"))
                break;
            chain.Serve(radio);
        }
        chain.sessions.GiveUpPushes();

        const devInfo& device = chain.Device();
        QCOMPARE(device.push, outcome);
        QCOMPARE(chain.Pushes(), devSets);
        QCOMPARE(radio.applied, applied);
        const std::optional<PushMismatch>& found = device.shown.mismatch;
        QCOMPARE(found ? QStringLiteral("%1: %2, %3").arg(QLatin1String(FieldName(found->field)), found->pushed, found->read)
                       : QString(),
                 mismatch);
        const QString shown = outcome == PushOutcome::Applied       ? QStringLiteral("Applied")
                              : outcome == PushOutcome::NotApplied  ? QStringLiteral("Not applied")
                              : outcome == PushOutcome::Unconfirmed ? QStringLiteral("Unconfirmed")
                                                                    : QStringLiteral("No reply");
        QCOMPARE(chain.Status(), shown);
        if (outcome == PushOutcome::Applied && settings.contains(QLatin1String("10.9.0.5")))
            QCOMPARE(chain.rows.data(chain.rows.index(0, 1)).toString(), QStringLiteral("10.9.0.5"));
    }

    // The read-back waits until the settle time is over and the device has been heard since:
    // one heard too soon is not read yet, one not heard shows "No reply" until it is.
    void readBackWaitsForTheDeviceToSettle()
    {
        const QString settings = BuildNetworkSettings(
            {QStringLiteral("10.9.0.5"), QStringLiteral("255.255.0.0"), kBlankAddress, kBlankAddress, false, false, {}});
        Chain chain;
        Radio radio;
        chain.Discover();
        chain.Serve(radio);
        chain.sessions.ApplySettings(kMac, settings);
        chain.Serve(radio);
        QCOMPARE(chain.Status(), QStringLiteral("Running"));

        chain.now += DeviceSessions::kPushSettle - 1ms;
        chain.Discover();
        QVERIFY(!chain.Device().proof.reading);
        chain.sessions.ExpirePushes();
        QCOMPARE(chain.Status(), QStringLiteral("Running"));
        chain.now += 1ms;
        chain.Discover();
        QVERIFY(chain.Device().proof.reading);
        chain.Serve(radio);
        QCOMPARE(chain.Status(), QStringLiteral("Applied"));

        // Pushed again, and not heard until long after.
        chain.sessions.ApplySettings(kMac, settings);
        QCOMPARE(chain.Device().push, PushOutcome::None);
        chain.Serve(radio);
        QCOMPARE(chain.Status(), QStringLiteral("Running"));
        chain.now += DeviceSessions::kPushSettle;
        chain.sessions.ExpirePushes();
        QCOMPARE(chain.Status(), QStringLiteral("No reply"));
        chain.now += 1h;
        chain.sessions.ExpirePushes();
        chain.Discover();
        QCOMPARE(chain.Status(), QStringLiteral("Running"));
        chain.Serve(radio);
        QCOMPARE(chain.Status(), QStringLiteral("Applied"));
        QCOMPARE(radio.applied, 2);
        QCOMPARE(chain.Pushes(), 2);
    }

    // A dev/set still waiting for its turn in the socket has not been sent: its push does
    // not wait for a reply, and its session is not lost however long it waits. Once it has
    // left, the push waits for its reply, and the session counts as lost ten seconds on.
    void pushWaitsOnlyOnceTheDevSetHasLeft()
    {
        Chain chain;
        chain.sessions.SetProvePushes(false);
        chain.Discover();
        chain.AnswerUntil(SessionState::Done);
        chain.Answer(GoodReply(SessionState::Done));
        chain.sessions.ApplySettings(kMac, kSettings);
        chain.sink.holdBack = true;
        QVERIFY(chain.AnswerUntil(SessionState::Settings));
        QVERIFY(!chain.Device().settingsPushed);
        chain.now += 11s;
        chain.sessions.ExpirePushes();
        QCOMPARE(chain.Device().push, PushOutcome::None);
        chain.Discover();
        QCOMPARE(chain.Device().state, SessionState::Settings);
        QCOMPARE(chain.sink.forgotten, 1);

        chain.sink.Leave(kMac);
        QVERIFY(chain.Device().settingsPushed);
        QVERIFY(chain.Device().pushSentAt == chain.now);
        chain.now += 10s;
        chain.Discover();
        QCOMPARE(chain.Device().state, SessionState::Settings);
        chain.now += 1s;
        chain.sink.holdBack = false;
        chain.Discover();
        QCOMPARE(chain.Device().state, SessionState::Info);
        QCOMPARE(chain.Device().push, PushOutcome::Unanswered);
        QCOMPARE(chain.Pushes(), 1);
    }

    // After an unanswered push, unproven, the device is heard again: the status session that
    // mends the lost one fills the columns, and the status keeps saying "No reply" until a
    // push is answered.
    void noReplyLastsUntilAPushIsAnswered()
    {
        Chain chain;
        chain.sessions.SetProvePushes(false);
        chain.PushSettings();
        chain.now += 11s;
        chain.sessions.ExpirePushes();
        chain.Discover();
        QVERIFY(chain.AnswerUntil(SessionState::Done));
        QCOMPARE(chain.Pushes(), 1);
        chain.Answer(GoodReply(SessionState::Done));
        QCOMPARE(chain.Status(), QStringLiteral("No reply"));
        const DeviceRowModel& rows = chain.rows;
        QCOMPARE(rows.data(rows.index(0, 7)).toString(), QStringLiteral("A-Master"));
        QCOMPARE(rows.data(rows.index(0, 10)).toString(), QStringLiteral("halvane-link"));

        chain.sessions.ApplySettings(kMac, kSettings);
        QVERIFY(chain.AnswerUntil(SessionState::Settings));
        QCOMPARE(chain.Status(), QStringLiteral("No reply"));
        chain.Answer(GoodReply(SessionState::Settings));
        chain.Answer(GoodReply(SessionState::Done));
        QCOMPARE(chain.Device().push, PushOutcome::Answered);
        QCOMPARE(chain.Status(), QStringLiteral("Finish"));
    }
};

QTEST_GUILESS_MAIN(TestSessionMend)
#include "tst_sessionmend.moc"
