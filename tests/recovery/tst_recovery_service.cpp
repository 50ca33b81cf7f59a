// The recovery service without a window, against a simulated bootloader: what it logs, as
// data, and what it sends.
#include "TestSupport.h"

#include "recovery/RecoveryService.h"

#include <QTest>

namespace {

const QByteArray kMac = QByteArray::fromHex("001a2b3c4d5e");

QString Line(const LogLine& line)
{
    return QString::number(line.id) + QLatin1Char(' ') + line.value;
}

} // namespace

class RecoveryServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    void commandsAnInitedBootloader()
    {
        Json::Value device;
        device["mac"] = "00:1a:2b:3c:4d:5e";
        device["bootPassword"] = "abc";
        device["bootParams"]["b"] = "2";
        device["bootParams"]["a"] = "1";
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({device})));
        MessageRecorder messages;
        RecoveryService service(messages);
        QStringList lines;
        connect(&service, &RecoveryService::Logged, this, [&](const LogLine& line) { lines << Line(line); });

        QVERIFY(!service.Running());
        service.Start(PcAdapter(), QStringLiteral("abc"));
        QVERIFY(service.Running());
        const QString web = Line({LogLine::WebServiceOpen, DeviceAddress()});
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(web), 5000);
        QCOMPARE(lines.mid(0, 4),
                 (QStringList{Line({2057, {}}), Line({LogLine::DeviceFound, QStringLiteral("00:1a:2b:3c:4d:5e")}),
                              Line({LogLine::Parameters, QStringLiteral("a=1;b=2;")}), web}));
        QVERIFY(sim.WaitForReceived([](const QByteArray& datagram) {
            return datagram == QByteArray("Tolverin cmd", 13) + kMac + "\x0cmode=httpd" + '\0' + '\0';
        }));

        service.Stop();
        QVERIFY(!service.Running());
        QCOMPARE(lines.last(), Line({2058, {}}));
        QCOMPARE(messages.texts, QStringList());
    }
};

QTEST_MAIN(RecoveryServiceTest)
#include "tst_recovery_service.moc"
