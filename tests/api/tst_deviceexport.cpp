// The export of the device list for programs: the records of a known scan against golden
// files in both formats and both languages, the rule that makes a device's text a number, and
// the status that a session's real course leads to, beside what its row shows.
#include "BuildConfig.h"
#include "ExportDevices.h"
#include "SessionReplies.h"
#include "TestSupport.h"

#include "devicelist/DeviceExport.h"
#include "devicelist/DeviceMetrics.h"
#include "devicelist/DeviceRowModel.h"

#include <QBuffer>
#include <QTest>

namespace {

// What the export writes out at the scan's end.
QByteArray Written(ListExport& list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    list.WriteTo(buffer);
    return buffer.data();
}

constexpr MacAddress kMac(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
const QString kMacText = QStringLiteral("00:11:22:33:44:55");

// One device's session with no socket behind it: every request is answered well until the
// session waits in `until`, which then gets `reply` (none when empty); a logout it then waits
// for is answered when `answerLogout` says so. With `configFirst`, a whole session ran before
// and settings were handed to the device.
struct Course {
    SessionState until = SessionState::Done;
    QString reply;
    bool answerLogout = true;
    QString userName = QStringLiteral("admin");
    bool configFirst = false;
};

} // namespace

Q_DECLARE_METATYPE(Course)
Q_DECLARE_METATYPE(ExportFormat)

class TestDeviceExport : public QObject {
    Q_OBJECT
private slots:
    void goldenFiles_data()
    {
        QTest::addColumn<bool>("json");
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("JSON, English") << true << UiLanguage::English;
        QTest::newRow("JSON, Chinese") << true << UiLanguage::Chinese;
        QTest::newRow("CSV, English") << false << UiLanguage::English;
        QTest::newRow("CSV, Chinese") << false << UiLanguage::Chinese;
    }
    void goldenFiles()
    {
        QFETCH(bool, json);
        QFETCH(UiLanguage, language);
        DiagnosticsRecorder diagnostics;
        DeviceSessions scan(diagnostics);
        const DeviceRowModel rows(scan, language);
        ListDevices(scan, ExportDevices());

        const std::vector<const devInfo*> listed = rows.Devices();
        QCOMPARE(listed.size(), size_t(8));
        QCOMPARE(listed.front()->mac.Text(), QStringLiteral("02:11:22:00:10:01"));
        const QByteArray exported = json ? ExportJson(listed) : ExportCsv(listed);
        const QString golden = json ? QStringLiteral("export-devices.json") : QStringLiteral("export-devices.csv");
        QCOMPARE(exported, ReadTestData(golden).toUtf8());
    }

    // A scan's list made as it goes, part by part as the sessions tell of changes, is the
    // list written at its end: after devices came, changed after their parts were made, made
    // room for others and went, in either format, whether the export began before the devices
    // or after.
    void listMadeAsTheScanGoes_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("JSON") << ExportFormat::Json;
        QTest::newRow("CSV") << ExportFormat::Csv;
    }
    void listMadeAsTheScanGoes()
    {
        QFETCH(ExportFormat, format);
        DiagnosticsRecorder diagnostics;
        DeviceSessions scan(diagnostics);
        const auto atEnd = [&] {
            std::vector<const devInfo*> listed;
            for (const auto& [mac, device] : scan.Devices())
                listed.push_back(&device);
            return format == ExportFormat::Json ? ExportJson(listed) : ExportCsv(listed);
        };
        ListExport before(scan, format);
        QCOMPARE(Written(before), atEnd());

        const std::vector<ExportDevice> devices = ExportDevices();
        ListDevices(scan, devices);
        before.Refresh();
        ListExport after(scan, format);
        QCOMPARE(Written(before), atEnd());
        QCOMPARE(Written(after), atEnd());

        // A device's record changes after its part was made.
        devInfo changed = *scan.Find(devices.front().record.mac);
        changed.version = QStringLiteral("renamed");
        scan.Restore(changed);
        QCOMPARE(Written(before), atEnd());
        QVERIFY(Written(before).contains("renamed"));
        QCOMPARE(Written(after), atEnd());

        // A full list: a new device takes the place of the oldest that never answered.
        scan.SetMaxDevices(scan.Devices().size());
        const quint8 discovery[14] = {0x02, 0x11, 0x22, 0x00, 0x10, 0x99, 10, 0, 0, 99, 255, 0, 0, 0};
        scan.OnDiscoveryReply(discovery, sizeof discovery);
        QVERIFY(scan.Find(MacAddress::FromBytes(discovery)));
        QCOMPARE(Written(before), atEnd());
        QVERIFY(Written(before).contains("10.0.0.99"));
        QCOMPARE(Written(after), atEnd());

        scan.Clear();
        QCOMPARE(Written(before), atEnd());
        QCOMPARE(Written(after), atEnd());
    }

    // The metrics of a known scan: series for the finished devices alone, a value only where
    // the device sent a number, texts quoted as the format says; every device in the counts.
    void metrics()
    {
        DiagnosticsRecorder diagnostics;
        DeviceSessions scan(diagnostics);
        ListDevices(scan, ExportDevices());
        std::vector<const devInfo*> listed;
        for (const auto& [mac, device] : scan.Devices())
            listed.push_back(&device);
        QCOMPARE(MetricsText(listed, 12.5), ReadTestData(QStringLiteral("export-devices.prom")).toUtf8());
    }

    void noDevices()
    {
        QCOMPARE(ExportJson({}), QByteArray("[]\n"));
        QCOMPARE(ExportCsv({}), QByteArray("mac,ip,netmask,model,firmware,status,push,addressMode,role,txPower,channel,"
                                           "frequency,width,stations,signal,ssid,bssid,adapter,pushField,pushSent,"
                                           "pushRead\r\n"));
    }

    // A finished master whose power reads `text`: its value in JSON and its CSV cell.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("whole number") << QStringLiteral("27") << QByteArray("27") << QByteArray("27");
        QTest::newRow("negative") << QStringLiteral("-3") << QByteArray("-3") << QByteArray("-3");
        QTest::newRow("zero") << QStringLiteral("0") << QByteArray("0") << QByteArray("0");
        QTest::newRow("decimal") << QStringLiteral("0.1") << QByteArray("0.1") << QByteArray("0.1");
        QTest::newRow("decimal, trailing zero") << QStringLiteral("17.50") << QByteArray("17.5") << QByteArray("17.5");
        QTest::newRow("past 64 bits") << QStringLiteral("99999999999999999999")
                                      << QByteArray("\"99999999999999999999\"") << QByteArray("99999999999999999999");
        QTest::newRow("leading zero") << QStringLiteral("07") << QByteArray("\"07\"") << QByteArray("07");
        QTest::newRow("plus sign") << QStringLiteral("+5") << QByteArray("\"+5\"") << QByteArray("'+5");
        QTest::newRow("blank around") << QStringLiteral(" 5") << QByteArray("\" 5\"") << QByteArray(" 5");
        QTest::newRow("exponent") << QStringLiteral("1e3") << QByteArray("\"1e3\"") << QByteArray("1e3");
        QTest::newRow("unit") << QStringLiteral("27dBm") << QByteArray("\"27dBm\"") << QByteArray("27dBm");
        QTest::newRow("bare point") << QStringLiteral("5.") << QByteArray("\"5.\"") << QByteArray("5.");
        QTest::newRow("empty") << QString() << QByteArray("null") << QByteArray();
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, csv);
        devInfo device;
        device.mac = kMac;
        device.state = SessionState::Done;
        device.loginDone = true;
        device.power = text;

        Json::Value expected;
        QVERIFY(Json::Reader().parse(json.toStdString(), expected));
        const Json::Value record = ExportRecord(device);
        QCOMPARE(record["txPower"].type(), expected.type());
        QVERIFY(record["txPower"] == expected);
        QVERIFY(QByteArray(ExportJson({&device})).contains("\"txPower\" : " + json + ","));
        const QList<QByteArray> lines = ExportCsv({&device}).split('\n');
        const int column = int(lines[0].split(',').indexOf("txPower"));
        QCOMPARE(lines[1].split(',').value(column), csv);
    }

    // A finished master's SSID and model as texts for programs: JSON escapes what a terminal
    // or an editor would act on and reads back to the same text; CSV quotes a cell that a
    // spreadsheet would run as a formula, while numbers stay numbers.
    void hostileTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("csv");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[2Jx") << QByteArray("\"\\u001b[2Jx\"")
                                         << QByteArray("\x1b[2Jx");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QByteArray("\"a\\u007f\"") << QByteArray("a\x7f");
        QTest::newRow("C1 CSI") << QStringLiteral("\u009b31m") << QByteArray("\"\\u009b31m\"")
                                << QByteArray("\xc2\x9b"
                                              "31m");
        QTest::newRow("C1 bounds") << QStringLiteral("\u0080\u009f\u00a0") << QByteArray("\"\\u0080\\u009f\xc2\xa0\"")
                                   << QByteArray("\xc2\x80\xc2\x9f\xc2\xa0");
        QTest::newRow("right-to-left override")
            << QStringLiteral("\u202egpj.exe") << QByteArray("\"\\u202egpj.exe\"") << QByteArray("\xe2\x80\xaegpj.exe");
        QTest::newRow("embeddings and isolates")
            << QStringLiteral("\u202a\u202d\u2066\u2069\u2029\u206a")
            << QByteArray("\"\\u202a\\u202d\\u2066\\u2069\xe2\x80\xa9\xe2\x81\xaa\"")
            << QByteArray("\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xa9\xe2\x81\xaa");
        QTest::newRow("Chinese stays") << QStringLiteral("仓库") << QByteArray("\"仓库\"") << QByteArray("仓库");
        QTest::newRow("formula") << QStringLiteral("=1+2") << QByteArray("\"=1+2\"") << QByteArray("'=1+2");
        QTest::newRow("plus") << QStringLiteral("+1") << QByteArray("\"+1\"") << QByteArray("'+1");
        QTest::newRow("minus") << QStringLiteral("-1+2") << QByteArray("\"-1+2\"") << QByteArray("'-1+2");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("\"@SUM(A1)\"") << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QByteArray("\"\\t=1\"") << QByteArray("'\t=1");
        QTest::newRow("carriage return, quoted")
            << QStringLiteral("\r=1") << QByteArray("\"\\r=1\"") << QByteArray("\"'\r=1\"");
        QTest::newRow("formula with a comma, quoted")
            << QStringLiteral("=A1,B1") << QByteArray("\"=A1,B1\"") << QByteArray("\"'=A1,B1\"");
        QTest::newRow("inside") << QStringLiteral("a=b") << QByteArray("\"a=b\"") << QByteArray("a=b");
    }
    void hostileTexts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, csv);
        devInfo device;
        device.mac = kMac;
        device.state = SessionState::Done;
        device.loginDone = true;
        device.ssid = text;
        device.model = text + QStringLiteral("/rev2");
        device.signal = QStringLiteral("-61");
        device.stationCount = 1;

        const QByteArray exported = ExportJson({&device});
        QVERIFY2(exported.contains("\"ssid\" : " + json + ","), exported.constData());
        QVERIFY2(exported.contains("\"model\" : " + json + ","), exported.constData());
        Json::Value read;
        QVERIFY(Json::Reader().parse(exported.toStdString(), read));
        QVERIFY(read[0] == ExportRecord(device));
        QCOMPARE(QString::fromStdString(read[0]["ssid"].asString()), text);

        const QList<QByteArray> lines = ExportCsv({&device}).split('\n');
        QVERIFY2(lines[1].startsWith(kMacText.toLatin1() + ",,," + csv + ","), lines[1].constData());
        QVERIFY2(lines[1].endsWith(",-61," + csv + ",,,,,\r"), lines[1].constData());
    }

    // The status a session's course leads to, and what the device's row shows then. They
    // differ where a session runs or broke off: the row shows what it last wrote.
    void statusFollowsSession_data()
    {
        QTest::addColumn<Course>("course");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("row");
        const auto add = [](const char* name, const Course& course, const char* status, const char* row) {
            QTest::newRow(name) << course << QString::fromLatin1(status) << QString::fromLatin1(row);
        };
        const auto course = [](SessionState until, const QByteArray& body) { return Course{until, Reply(body)}; };
        const QByteArray busy = R"({"error":"busy"})";
        using enum SessionState;
        add("every reply, logout answered", Course{}, "finish", "Finish");
        add("discovered, info unanswered", Course{Info, {}, false}, "pending", "");
        add("logout unanswered", Course{Done, {}, false}, "pending", "Running");
        add("foreign firmware", course(Info, R"({"result":{"build":"ACME-FW-NG-1.0.3","version":"1.0.3"}})"), "error",
            "Error");
        add("info without a result", course(Info, busy), "error", "Error");
        add("no user name", Course{Done, {}, true, QString()}, "error", "Error");
        add("challenge without a result", course(Challenge, busy), "error", "Error");
        add("login refused", course(Login, R"({"result":{"error":"login denied"}})"), "deny", "Deny");
        add("system status without a result", course(SystemStatus, busy), "finish", "Finish");
        add("bridge status without a result", course(BridgeStatus, busy), "deny", "Deny");
        add("unreadable info reply", course(Info, R"({"result":{"build":1,"version":"2.4.1"}})"), "error", "Error");
        add("unreadable status after login", course(SystemStatus, R"({"result":{"status":{"sbi_info":5}}})"), "error",
            "Error");
        add("settings pushed after a finished session", Course{Done, {}, true, QStringLiteral("admin"), true}, "finish",
            "Finish");
    }
    void statusFollowsSession()
    {
        QFETCH(Course, course);
        QFETCH(QString, status);
        QFETCH(QString, row);
        DiagnosticsRecorder diagnostics;
        DeviceSessions sessions(diagnostics);
        const DeviceRowModel rows(sessions, UiLanguage::English);
        sessions.SetLogin(course.userName, QString());
        const QByteArray discovery = QByteArray::fromHex("001122334455c0a80114ffffff00");
        sessions.OnDiscoveryReply(reinterpret_cast<const quint8*>(discovery.constData()), int(discovery.size()));
        const devInfo& device = *sessions.Find(kMac);
        const auto answer = [&](const QString& reply) { sessions.OnApiReply(kMac, reply.toUtf8()); };
        const auto answerUntil = [&](SessionState state) {
            for (int step = 0; step < 12 && device.state != state; ++step)
                answer(GoodReply(device.state));
        };
        const auto statusNow = [&] { return QString::fromStdString(ExportRecord(device)["status"].asString()); };
        if (course.configFirst) {
            answerUntil(SessionState::Done);
            answer(GoodReply(SessionState::Done));
            QVERIFY(sessions.ApplySettings(kMac, QStringLiteral("{}\n")));
            QCOMPARE(statusNow(), QStringLiteral("pending"));
        }
        answerUntil(course.until);
        if (!course.reply.isEmpty())
            answer(course.reply);
        if (course.answerLogout && device.state == SessionState::Done && device.awaitingReply)
            answer(GoodReply(SessionState::Done));

        QCOMPARE(statusNow(), status);
        QCOMPARE(rows.data(rows.index(0, 5)).toString(), row);
    }
};

QTEST_GUILESS_MAIN(TestDeviceExport)
#include "tst_deviceexport.moc"
