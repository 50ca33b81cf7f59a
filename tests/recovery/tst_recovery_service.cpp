// The recovery service without a window, against bootloaders on a loopback segment: what it
// logs, as data, and what it sends. The simulator's bootloaders across a namespace's veth
// pair are tst_recovery_e2e's.
#include "LoopbackDevices.h"
#include "TestSupport.h"

#include "recovery/RecoveryService.h"

#include <QTest>

namespace {

constexpr MacAddress kMac(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e);
const QByteArray kMacBytes = QByteArray::fromHex("001a2b3c4d5e");

QString Line(const LogLine& line)
{
    return QString::number(line.id) + QLatin1Char(' ') + line.value;
}

} // namespace

class RecoveryServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The init carries the password; the bootloader's answer is logged with its parameters in
    // key order, answered with "mode=httpd" once, and its later answers only counted.
    void commandsAnInitedBootloaderOnce()
    {
        TestSegment segment;
        Bootloaders bootloaders(segment, {{kMac, {"b=2", "a=1"}}});
        MessageRecorder messages;
        RecoveryService service(messages, [&] { return segment.Transport(); });
        QStringList lines;
        connect(&service, &RecoveryService::Logged, this, [&](const LogLine& line) { lines << Line(line); });

        QVERIFY(!service.Running());
        service.Start(LoopbackPcAdapter(), QStringLiteral("abc"));
        QVERIFY(service.Running());
        const QString web = Line({LogLine::WebServiceOpen, QStringLiteral("10.213.0.2")});
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(web), 5000);
        QCOMPARE(lines,
                 (QStringList{Line({2057, {}}), Line({LogLine::DeviceFound, QStringLiteral("00:1a:2b:3c:4d:5e")}),
                              Line({LogLine::Parameters, QStringLiteral("a=1;b=2;")}), web}));
        const QByteArray init =
            QByteArray("Tolverin init", 14) + QByteArray(6, char(0xff)) + "\x09pwd=abc" + '\0' + '\0';
        const QByteArray command = QByteArray("Tolverin cmd", 13) + kMacBytes + "\x0cmode=httpd" + '\0' + '\0';
        QCOMPARE(bootloaders.received, (QList<QByteArray>{init, command}));

        QTRY_VERIFY_WITH_TIMEOUT(service.Skipped().repeated >= 1, 5000);
        QCOMPARE(bootloaders.received.count(command), 1);
        service.Stop();
        QVERIFY(!service.Running());
        QCOMPARE(lines.last(), Line({2058, {}}));
        QCOMPARE(messages.texts, QStringList());
    }

    // A target names the one bootloader to stop; the init carries its MAC.
    void initNamesTheTarget()
    {
        TestSegment segment;
        DeviceEnd devices(segment);
        MessageRecorder messages;
        RecoveryService service(messages, [&] { return segment.Transport(); });
        service.Start(LoopbackPcAdapter(), QString());
        service.Socket()->SetTarget(kMac);
        QTRY_VERIFY_WITH_TIMEOUT(!devices.received.isEmpty(), 5000);
        QCOMPARE(devices.received.first(), QByteArray("Tolverin init", 14) + kMacBytes);
        service.Stop();
    }

    // An address that is not on the segment: the socket says so and sends nothing.
    void transportThatCannotOpen()
    {
        TestSegment segment;
        DeviceEnd devices(segment);
        MessageRecorder messages;
        RecoveryService service(messages, [&] { return segment.Transport(); });
        service.Start(Adapter::At(0, QStringLiteral("10.213.0.99")), QString());
        QVERIFY(service.Socket()->CreateFailed());
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Service UDP Socket Create() failed: 99")});
        QTest::qWait(RecoveryService::kInitPeriodMs * 2);
        QVERIFY(devices.received.isEmpty());
        service.Stop();
    }
};

QTEST_MAIN(RecoveryServiceTest)
#include "tst_recovery_service.moc"
