// The session chain one reply at a time: the device's record before, one reply, and what
// the record, the requests sent and the row show afterwards (cases in api-session-cases.json).
// No socket: the requests go to a recorder.
#include "TestSupport.h"

#include "SessionReplies.h"

#include "api/DeviceSessions.h"
#include "devicelist/DeviceMetrics.h"
#include "devicelist/DeviceRowModel.h"

#include <QTest>

namespace {

// Ties a key of the case file to the record member it stands for, so that one loop can fill the
// record before the reply and another can check it afterwards.
struct TextField {
    const char* name;
    QString devInfo::*member;
};
// The same names serve as keys under "start" and "expect". A key that is in none of these tables
// and is not read by name in oneReply is passed over in silence, so a new field needs its entry
// here before a case can test it.
const TextField kTextFields[] = {
    {"version", &devInfo::version}, {"model", &devInfo::model},       {"ipAddress", &devInfo::ipAddress},
    {"netmask", &devInfo::netmask}, {"settings", &devInfo::settings}, {"ssid", &devInfo::ssid},
    {"signal", &devInfo::signal},   {"power", &devInfo::power},       {"frequency", &devInfo::frequency},
    {"channel", &devInfo::channel}, {"bssid", &devInfo::bssid},       {"width", &devInfo::width},
    {"token", &devInfo::token},
};
struct IntField {
    const char* name;
    int devInfo::*member;
};
const IntField kIntFields[] = {{"stationCount", &devInfo::stationCount}, {"users", &devInfo::users}};
struct BoolField {
    const char* name;
    bool devInfo::*member;
};
const BoolField kBoolFields[] = {{"loginDone", &devInfo::loginDone}, {"failed", &devInfo::failed}};

// The cases give the address mode as the list shows it; any other text stands for a mode
// no reply has given.
AddressMode AddressModeOf(const Json::Value& text)
{
    // Works backwards from the display text: each known mode is put into a logged-in device, and
    // the mode whose English text in column 6 equals the given one is the answer. The cases thus
    // follow the wording of the list without repeating it here.
    const QString shown = QString::fromStdString(text.asString());
    for (AddressMode mode : {AddressMode::DhcpStatic, AddressMode::Static}) {
        devInfo device;
        device.loginDone = true;
        device.addressMode = mode;
        Publish(device);
        if (shown == DeviceCellText(device, 6, UiLanguage::English))
            return mode;
    }
    // Also the result for a case without the key: a missing value reads as an empty string, which
    // matches neither mode as long as both show some text.
    return AddressMode::Unknown;
}

constexpr MacAddress kMac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
// The same address as kMac, spelled the way the list shows it; the two must be changed together.
const QString kMacText = QStringLiteral("00:11:22:33:44:55");
// Ends with the blank line that closes the headers, so a body can be appended directly.
const QString kJsonHead = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");

// The device of kMac as the discovery made it, in session state `state`.
devInfo KnownDevice(int state)
{
    // Sets nothing but the address and the state; the other members keep the defaults of devInfo,
    // and a test that needs more fills it in before Restore.
    devInfo device;
    device.mac = kMac;
    device.state = SessionState(state);
    return device;
}

// Keeps what the chain sends, in order.
class RecordingSink : public RequestSink {
public:
    int SendRequest(QByteArray request, const MacAddress* mac) override
    {
        // Requests and addresses are appended together, so entry i of one list belongs to entry i
        // of the other. The address is dereferenced, so it must not be null here.
        requests << QString::fromUtf8(request);
        macs << *mac;
        return 0;
    }
    // Only noted: the requests already recorded stay in the list, so a test can still count what
    // was sent to a device that has since been dropped.
    void ForgetRequests(const MacAddress& mac) override { forgotten << mac; }
    // Nothing leaves: every request waits for its turn, and no session is ever late.
    AwaitedReply Awaited(const MacAddress&) const override { return {true, std::nullopt}; }
    void DeviceAnswered(const MacAddress& mac) override { answered << mac; }

    QStringList requests;
    QList<MacAddress> answered;
    QList<MacAddress> macs;
    QList<MacAddress> forgotten;
};

// The first line of each request sent and the body of the last.
QStringList SentLines(const QStringList& sent, QString* lastBody)
{
    // For a request that begins "GET /api/tovmng/info\r\n" the line kept is "GET
    // /api/tovmng/info". The 4 added below steps over the "\r\n\r\n" before the body. With nothing
    // sent, lastBody is left as the caller passed it.
    QStringList lines;
    for (const QString& text : sent) {
        lines << text.left(text.indexOf(QLatin1String("\r\n")));
        *lastBody = text.mid(text.indexOf(QLatin1String("\r\n\r\n")) + 4);
    }
    return lines;
}

QString Cell(const DeviceRowModel& rows, int column)
{
    // Looks at row 0 only, which is enough for the tests that hold a single device.
    return rows.data(rows.index(0, column)).toString();
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to supply the
// rows for its namesake. Each test builds its own sessions, model and sink, so none depends on
// what another left behind.
class TestSessions : public QObject {
    Q_OBJECT
private slots:
    void oneReply_data()
    {
        QTest::addColumn<Json::Value>("testCase");
        const Json::Value fixture = ReadTestJson(QStringLiteral("api-session-cases.json"));
        // One row per case, labelled with the case's name, so a failure report says which case
        // broke.
        for (const Json::Value& testCase : fixture["cases"])
            QTest::newRow(testCase["name"].asCString()) << testCase;
    }
    // An expectation left out of the case is not checked. The number of rows and the diagnostics
    // are the exception: they are compared in every case that gets that far.
    void oneReply()
    {
        QFETCH(Json::Value, testCase);
        // Reading through a const reference matters: the const operator[] of jsoncpp gives a null
        // value for a missing key, while the non-const one would add the key to the object.
        const Json::Value& c = testCase;
        const Json::Value& start = c["start"];
        const Json::Value& expect = c["expect"];

        DiagnosticsRecorder recorder;
        DeviceSessions sessions(recorder);
        // The model is built while there are no devices yet, so the row checked below has to come
        // from what happens later, not from a first fill.
        const DeviceRowModel rows(sessions, UiLanguage::English);
        RecordingSink sink;
        sessions.SetSink(&sink);
        // The password is the same for each case, and the user name is "admin" unless the case
        // names another; an expected login body has to be worked out from these.
        sessions.SetLogin(QString::fromStdString(c.get("userName", "admin").asString()), QStringLiteral("secret"));

        devInfo device = KnownDevice(0);
        // A member the case does not mention starts out empty, and further down as 0 or false, so
        // a case lists only what differs.
        for (const TextField& field : kTextFields)
            device.*field.member = QString::fromStdString(start.get(field.name, "").asString());
        for (const IntField& field : kIntFields)
            device.*field.member = start.get(field.name, 0).asInt();
        device.addressMode = AddressModeOf(start["addressMode"]);
        // Replaces the 0 passed to KnownDevice. The case file gives states as plain numbers, so
        // renumbering SessionState changes what the cases mean.
        device.state = SessionState(start.get("state", 0).asInt());
        for (const BoolField& field : kBoolFields)
            device.*field.member = start.get(field.name, false).asBool();
        // Tests for the key, not for an empty value: a case that says "token": "" keeps its empty
        // token, and one that says nothing about it gets "tok1".
        if (!start.isMember("token"))
            device.token = QStringLiteral("tok1");
        // Comes after the fields are filled, so that Publish sees the finished record. A case with
        // "prewrite": false hands over the record without this step.
        if (start.get("prewrite", true).asBool())
            Publish(device);
        sessions.Restore(device);

        // A rawReply is passed on exactly as written, headers included or not, which allows broken
        // replies. A "reply" is JSON that is serialized and put behind the standard head.
        const QString reply = c.isMember("rawReply")
                                  ? QString::fromStdString(c["rawReply"].asString())
                                  : kJsonHead + QString::fromStdString(Json::FastWriter().write(c["reply"]));
        // Lets a reply come from another address while the checks still look at kMac. The text
        // must parse, because the result is dereferenced at once.
        const MacAddress replyMac =
            c.isMember("replyMac") ? *MacAddress::Parse(QString::fromStdString(c["replyMac"].asString())) : kMac;
        sessions.OnApiReply(replyMac, reply.toUtf8());
        const QByteArray diagnostics = recorder.text;

        // Find gives a pointer, null for an unknown address; kMac was restored above, so it must
        // be present still.
        const devInfo& after = *sessions.Find(kMac);
        for (const TextField& field : kTextFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, QString::fromStdString(expect[field.name].asString()));
        }
        for (const IntField& field : kIntFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, expect[field.name].asInt());
        }
        // The expected text goes through the same lookup as the starting one, so a text that
        // matches no mode expects Unknown.
        if (expect.isMember("addressMode"))
            QCOMPARE(after.addressMode, AddressModeOf(expect["addressMode"]));
        if (expect.isMember("state"))
            QCOMPARE(int(after.state), expect["state"].asInt());
        for (const BoolField& field : kBoolFields) {
            if (expect.isMember(field.name))
                QCOMPARE(after.*field.member, expect[field.name].asBool());
        }
        QString lastBody;
        const QStringList sent = SentLines(sink.requests, &lastBody);
        // An empty "sent" list demands that no request went out, whereas leaving the key out
        // checks nothing.
        if (expect.isMember("sent")) {
            QStringList expected;
            for (const Json::Value& line : expect["sent"])
                expected << QString::fromStdString(line.asString());
            QCOMPARE(sent, expected);
        }
        if (expect.isMember("sentBody"))
            QCOMPARE(lastBody, QString::fromStdString(expect["sentBody"].asString()));
        if (expect.isMember("row"))
            QCOMPARE(Cell(rows, 5), QString::fromStdString(expect["row"].asString()));
        // The entries are matched from column 0 upwards, so a list of three checks columns 0 to 2.
        // Without the key the value is null, its size is 0 and the loop does not run.
        for (Json::ArrayIndex column = 0; column < expect["columns"].size(); ++column)
            QCOMPARE(Cell(rows, int(column)), QString::fromStdString(expect["columns"][column].asString()));
        // Holds for a reply from a foreign replyMac too: an API reply from an address that is not
        // in the list must not add a row.
        QCOMPARE(rows.rowCount(), 1);

        // The text of the exception itself is left open, and only the frame around it is checked.
        // In any other case the reply must leave no diagnostics at all.
        if (expect.get("exception", false).asBool())
            QVERIFY2(diagnostics.startsWith("JsonStringToStructData exception ") && diagnostics.endsWith(".\n"),
                     diagnostics.constData());
        else
            QCOMPARE(diagnostics, QByteArray());
    }

    // The reader gives up on such a body by throwing; the reply must end the session, not the tool.
    void replyNestedTooDeeply()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        RecordingSink sink;
        sessions.SetSink(&sink);
        sessions.Restore(KnownDevice(1));
        // A valid head followed by 2000 arrays opened inside one another and never closed.
        sessions.OnApiReply(kMac, (kJsonHead + QString(2000, QLatin1Char('['))).toUtf8());
        // The session must be in state 13 with nothing sent, so the failure neither repeats the
        // request nor moves on to the next one.
        QCOMPARE(int(sessions.Find(kMac)->state), 13);
        QVERIFY(sink.requests.isEmpty());
    }

    void discoveryCreatesEachDeviceOnce()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        const DeviceRowModel rows(sessions, UiLanguage::English);
        RecordingSink sink;
        sessions.SetSink(&sink);
        const QByteArray first = QByteArray::fromHex("001122334455c0a80114ffffff00");
        // The short form has the MAC address alone; the device must still be created, with its IP
        // address left empty.
        const QByteArray second = QByteArray::fromHex("00112233aabb");
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(first.constData()), 14);
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(second.constData()), 6);
        // The first device answers again. It must gain neither a second record nor a second
        // request, hence two of each below after three replies.
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(first.constData()), 14);

        QCOMPARE(sessions.Devices().size(), size_t(2));
        const devInfo& found = *sessions.Find(kMac);
        QCOMPARE(int(found.state), 1);
        QCOMPARE(found.ipAddress, QStringLiteral("192.168.1.20"));
        QCOMPARE(found.netmask, QStringLiteral("255.255.255.0"));
        QCOMPARE(found.mac[5], quint8(0x55));
        const devInfo& macOnly = *sessions.Find(MacAddress(0x00, 0x11, 0x22, 0x33, 0xaa, 0xbb));
        QCOMPARE(macOnly.ipAddress, QString());
        QCOMPARE(int(macOnly.state), 1);

        QString body;
        QCOMPARE(SentLines(sink.requests, &body),
                 QStringList({QStringLiteral("GET /api/tovmng/info"), QStringLiteral("GET /api/tovmng/info")}));
        QCOMPARE(sink.macs[0], MacAddress::FromBytes(first.constData()));
        QCOMPARE(rows.rowCount(), 2);
        // The newest device is on top: the second one discovered takes row 0 and pushes the first
        // down to row 1.
        QCOMPARE(rows.data(rows.index(0, 0)).toString(), QStringLiteral("00:11:22:33:aa:bb"));
        QCOMPARE(rows.data(rows.index(1, 0)).toString(), kMacText);
        QCOMPARE(rows.data(rows.index(1, 1)).toString(), QString());
    }

    // With the list full, the oldest record whose device never answered makes room, with
    // its row and its requests, once per new device; a device that answered keeps its
    // record, and with none to spare the newcomer is not kept.
    void fullListDropsTheOldestSilentRecord()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        const DeviceRowModel rows(sessions, UiLanguage::English);
        RecordingSink sink;
        sessions.SetSink(&sink);
        sessions.SetMaxDevices(3);
        int roomMade = 0;
        // Connected before the first discovery, so that each removal is counted.
        QObject::connect(&sessions, &DeviceSessions::DeviceRemoved, [&] { ++roomMade; });
        const auto mac = [](int i) { return MacAddress(0x00, 0x11, 0x22, 0x33, 0x44, quint8(i)); };
        // The address made by mac(i) is a temporary that lives until the end of the full
        // expression, so its bytes stay valid during the call.
        const auto discover = [&](int i) { sessions.OnDiscoveryReply(mac(i).data(), 6); };
        const auto listed = [&] {
            QStringList macs;
            for (int row = 0; row < rows.rowCount(); ++row)
                macs << rows.data(rows.index(row, 0)).toString();
            return macs;
        };
        discover(1);
        discover(2);
        discover(3);
        // The first and the third answer; the second never does.
        sessions.OnApiReply(mac(1), GoodReply(SessionState::Info).toUtf8());
        sessions.OnApiReply(mac(3), GoodReply(SessionState::Info).toUtf8());
        // The list holds 1, 2 and 3 at its limit of 3. Device 1 is older than 2 but has answered,
        // so 2 has to go.
        discover(4);
        QCOMPARE(roomMade, 1);
        QCOMPARE(sink.forgotten, QList<MacAddress>{mac(2)});
        QCOMPARE(listed(), QStringList({mac(4).Text(), mac(3).Text(), mac(1).Text()}));
        QCOMPARE(sessions.Devices().size(), size_t(3));
        QVERIFY(!sessions.Find(mac(2)));

        // The newest that never answered goes next, since it is the only one.
        discover(5);
        QCOMPARE(roomMade, 2);
        QCOMPARE(listed(), QStringList({mac(5).Text(), mac(3).Text(), mac(1).Text()}));
        // Every device kept has answered: one that was dropped and comes back finds no room.
        sessions.OnApiReply(mac(5), GoodReply(SessionState::Info).toUtf8());
        discover(2);
        QCOMPARE(listed(), QStringList({mac(5).Text(), mac(3).Text(), mac(1).Text()}));
        QCOMPARE(roomMade, 2);
        // Device 2 was sent one request when first discovered; being turned away just now must not
        // have sent it another.
        QCOMPARE(sink.macs.count(mac(2)), 1);

        // A new scan has room again.
        sessions.Clear();
        discover(2);
        QCOMPARE(listed(), QStringList{mac(2).Text()});
    }

    // Any host can answer a request, which goes out as a broadcast: only the maker's identity
    // makes a device real, keeps its record when the list is full and puts its requests first.
    void onlyTheMakersIdentityKeepsARecord_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("kept");
        // Wraps a build value in a reply that is otherwise well formed, so the build alone decides
        // whether the device is kept.
        const auto info = [](const Json::Value& build) {
            Json::Value root;
            root["result"]["build"] = build;
            root["result"]["version"] = "1";
            return (kJsonHead + QString::fromStdString(Json::FastWriter().write(root))).toUtf8();
        };
        const std::string tag = kFirmwareBuildTag;
        QTest::newRow("maker's identity") << GoodReply(SessionState::Info).toUtf8() << true;
        // The tag is accepted whatever the case of its letters, and with more text after it.
        QTest::newRow("build tag in other letters") << info(QByteArray::fromStdString(tag).toLower().toStdString() + "-9")
                                                    << true;
        QTest::newRow("not JSON") << QByteArray("no JSON") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("foreign build") << info("OTHER-FIRMWARE-1") << false;
        QTest::newRow("tag cut short") << info(tag.substr(0, tag.size() - 1)) << false;
        // The null value is written out, so the reply carries "build":null rather than lacking the
        // key.
        QTest::newRow("no build") << info(Json::Value()) << false;
        QTest::newRow("build as a number") << info(Json::Value(12345678901.0)) << false;
    }
    void onlyTheMakersIdentityKeepsARecord()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, kept);
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        RecordingSink sink;
        sessions.SetSink(&sink);
        // With room for one, the second discovery shows how the first device was judged: either it
        // keeps its place and the newcomer is refused, or it is dropped for the newcomer.
        sessions.SetMaxDevices(1);
        const MacAddress other(0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
        sessions.OnDiscoveryReply(kMac.data(), 6);
        sessions.OnApiReply(kMac, reply);
        sessions.OnDiscoveryReply(other.data(), 6);

        QCOMPARE(sessions.Find(kMac) != nullptr, kept);
        QCOMPARE(sessions.Find(other) != nullptr, !kept);
        // The sink is told of an answer only for a reply that proves the identity, not for just
        // any bytes from that address.
        QCOMPARE(sink.answered, kept ? QList<MacAddress>{kMac} : QList<MacAddress>{});
    }

    // Whatever length a device sends, what is kept for showing stops at the bound, a pair of
    // surrogates stays whole or goes whole, and so do the metrics labels made of it.
    void longTextsAreCut()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        RecordingSink sink;
        sessions.SetSink(&sink);
        sessions.SetLogin(QStringLiteral("admin"), QStringLiteral("secret"));
        const std::string huge(8000, 'x');
        // A character outside the first plane (two UTF-16 units) astride the bound.
        const std::string astride = std::string(size_t(kMaxShownText) - 1, 'a') + "\xf0\x9f\x93\xa1" + huge;
        const auto reply = [](const Json::Value& result) {
            Json::Value root;
            root["result"] = result;
            return (kJsonHead + QString::fromStdString(Json::FastWriter().write(root))).toUtf8();
        };
        Json::Value info;
        // Starts with the tag, so that the device passes as real despite the overlong rest.
        info["build"] = std::string(kFirmwareBuildTag) + huge;
        info["version"] = huge;
        Json::Value system;
        system["status"]["sbi_info"] = astride;
        Json::Value bridge;
        bridge["dhcpc"] = true;
        bridge["ip"] = huge;
        bridge["netmask"] = huge;
        Json::Value vif(Json::arrayValue);
        vif[0]["mode"] = "ap";
        vif[0]["ssid"] = huge;
        Json::Value bridgeStatus;
        for (int i = 0; i < 10; ++i) {
            bridgeStatus["status"][i]["ip"] = "192.168.100.1" + std::to_string(i);
            bridgeStatus["status"][i]["netmask"] = "255.255.255.0";
        }
        Json::Value wireless;
        wireless["status"][0]["mode"] = "ap";
        for (const char* key : {"power", "channel", "frequency", "width", "mac"})
            wireless["status"][0][key] = huge;

        sessions.OnDiscoveryReply(kMac.data(), 6);
        // The replies stand in the order in which the session asks for them, since each is read
        // according to the state the one before it led to. Moving one would feed it to the wrong
        // step. The last reply is empty, and the session must still finish.
        for (const QByteArray& next : {reply(info), GoodReply(SessionState::Challenge).toUtf8(),
                                       GoodReply(SessionState::Login).toUtf8(), reply(system), reply(bridge),
                                       reply(vif), reply(bridgeStatus), reply(wireless), QByteArray()})
            sessions.OnApiReply(kMac, next);

        const devInfo& device = *sessions.Find(kMac);
        QCOMPARE(OutcomeOf(device), SessionOutcome::Finish);
        const QString cut(kMaxShownText, QLatin1Char('x'));
        for (const QString* text : {&device.version, &device.ssid, &device.power, &device.channel, &device.frequency,
                                    &device.width, &device.bssid})
            QCOMPARE(*text, cut);
        QCOMPARE(device.model, QString(kMaxShownText - 1, QLatin1Char('a')));
        // Four addresses and their blanks fill the bound; the fifth is cut short.
        QCOMPARE(device.ipAddress.size(), kMaxShownText);
        // The list from the bridge status has taken the place of the overlong "ip" in the earlier
        // bridge reply.
        QVERIFY(device.ipAddress.startsWith(QStringLiteral("192.168.100.10 192.168.100.11 ")));
        QCOMPARE(device.netmask.size(), kMaxShownText);

        // The metrics labels are made of what was kept.
        const QByteArray metrics = MetricsText({&device}, 1);
        // The closing quote is part of the search, so a label longer than the bound would not
        // match. On failure only the first 400 bytes of the metrics are printed.
        for (const char* label : {"firmware", "ssid"})
            QVERIFY2(metrics.contains(label + ("=\"" + cut.toUtf8() + '"')), metrics.left(400).constData());
    }

    // What the session hashes or sends back is never cut: one byte past its bound, the
    // session ends as an error and sends nothing more.
    void overlongSecretsEndInError_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<int>("length");
        // The start of the request that must follow; an empty text means that the session has to
        // end instead.
        QTest::addColumn<QString>("next");
        const int challenge = int(SessionState::Challenge);
        const int login = int(SessionState::Login);
        const int maxChallenge = int(DeviceSessions::kMaxChallengeBytes);
        const int maxToken = int(DeviceSessions::kMaxTokenBytes);
        QTest::newRow("challenge at its bound") << challenge << QByteArray("digest") << maxChallenge
                                                << QStringLiteral("POST /api/tovmng/1/user/login");
        QTest::newRow("challenge past it") << challenge << QByteArray("digest") << maxChallenge + 1 << QString();
        QTest::newRow("token at its bound") << login << QByteArray("token") << maxToken
                                            << QStringLiteral("GET /api/tovmng/1/dev/status?name=sys.system&token=");
        QTest::newRow("token past it") << login << QByteArray("token") << maxToken + 1 << QString();
    }
    void overlongSecretsEndInError()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, member);
        QFETCH(int, length);
        QFETCH(QString, next);
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        const DeviceRowModel rows(sessions, UiLanguage::English);
        RecordingSink sink;
        sessions.SetSink(&sink);
        sessions.SetLogin(QStringLiteral("admin"), QStringLiteral("secret"));
        // Puts the session directly into the state that reads the member under test, so a single
        // reply is enough.
        sessions.Restore(KnownDevice(state));
        const QByteArray value(length, 'n');
        // For the member "token" and a value of "nn" the body is {"result":{"token":"nn"}}. The
        // value is plain ASCII, so its length in characters is also its length in bytes.
        sessions.OnApiReply(kMac, Reply(R"({"result":{")" + member + R"(":")" + value + R"("}})").toUtf8());

        const devInfo& device = *sessions.Find(kMac);
        QString body;
        const QStringList sent = SentLines(sink.requests, &body);
        if (next.isEmpty()) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(OutcomeOf(device), SessionOutcome::Error);
            QCOMPARE(Cell(rows, 5), QStringLiteral("Error"));
            // The refused token must not be kept in the record either.
            QVERIFY(device.token.size() <= DeviceSessions::kMaxTokenBytes);
        } else {
            QCOMPARE(sent.size(), 1);
            // Only the start is compared, because the login path may go on and the status request
            // ends in the token itself.
            QVERIFY2(sent.first().startsWith(next), qPrintable(sent.first()));
            // Sent back whole.
            if (member == "token")
                QVERIFY(sent.first().endsWith(QString::fromLatin1(value)));
        }
    }

    void settingsRestartTheSession()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        RecordingSink sink;
        sessions.SetSink(&sink);
        // A session that has ended, with a token and settings left over from its earlier run.
        devInfo device = KnownDevice(13);
        device.loginDone = true;
        device.failed = true;
        device.token = QStringLiteral("old");
        device.settings = QStringLiteral("{ \"earlier\" : 1 }\n");
        sessions.Restore(device);

        // An address without a record is refused, and the refusal must send nothing.
        QVERIFY(!sessions.ApplySettings(MacAddress(0x00, 0x11, 0x22, 0x33, 0x44, 0x66), QStringLiteral("{}")));
        QVERIFY(sink.requests.isEmpty());
        QVERIFY(sessions.ApplySettings(kMac, QStringLiteral("{ \"later\" : 2 }\n")));
        const devInfo& after = *sessions.Find(kMac);
        QCOMPARE(after.settings, QStringLiteral("{ \"later\" : 2 }\n"));
        // The session goes back to state 1 and asks for the info again, but the login flags and
        // the old token stay in the record as they were.
        QCOMPARE(int(after.state), 1);
        QVERIFY(after.loginDone && after.failed);
        QCOMPARE(after.token, QStringLiteral("old"));
        QString body;
        QCOMPARE(SentLines(sink.requests, &body), QStringList{QStringLiteral("GET /api/tovmng/info")});
    }

    void clearEmptiesDevicesAndRows()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        const DeviceRowModel rows(sessions, UiLanguage::English);
        const QByteArray reply = QByteArray::fromHex("001122334455c0a80114ffffff00");
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(reply.constData()), 14);
        // Both sides are checked afterwards, as the model has to follow the clearing by itself.
        sessions.Clear();
        QVERIFY(sessions.Devices().empty());
        QCOMPARE(rows.rowCount(), 0);
    }
};

// Supplies a main with a QCoreApplication and no GUI, so the tests run without a display; the row
// model needs no widgets.
QTEST_GUILESS_MAIN(TestSessions)
#include "tst_sessions.moc"
