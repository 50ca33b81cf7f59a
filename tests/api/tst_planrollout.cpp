// An address plan against the devices listed: which lines the preview shows as found, not
// found or unchanged, which go out and with what text; and the list written back as a plan,
// which applied again changes nothing.
#include "TestSupport.h"

#include "devicelist/AddressPlanRollout.h"

#include <QTest>

namespace {

const MacAddress kFirst(0x02, 0x11, 0x22, 0x00, 0x20, 0x01);
const MacAddress kSecond(0x02, 0x11, 0x22, 0x00, 0x20, 0x02);

devInfo Listed(const MacAddress& mac, const char* ip, const char* netmask)
{
    devInfo device;
    device.mac = mac;
    device.ipAddress = QString::fromLatin1(ip);
    device.netmask = QString::fromLatin1(netmask);
    return device;
}

struct Listing {
    explicit Listing(const std::vector<devInfo>& devices)
    {
        for (const devInfo& device : devices)
            sessions.Restore(device);
    }
    DiagnosticsRecorder diagnostics;
    DeviceSessions sessions{diagnostics};
};

} // namespace

class TestPlanRollout : public QObject {
    Q_OBJECT
private slots:
    // One plan line for a device listed with 10.213.0.21 and 255.255.255.0 (its status may
    // list a second address behind the first), or for one not listed.
    void previewOfALine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("new address") << QByteArray("02:11:22:00:20:01,10.9.0.1,255.255.0.0,,,") << true << false;
        QTest::newRow("same address and netmask") << QByteArray("02:11:22:00:20:01,10.213.0.21,255.255.255.0,,,")
                                                  << true << true;
        QTest::newRow("same, zero-padded") << QByteArray("02:11:22:00:20:01,010.213.000.021,255.255.255.000,,,")
                                           << true << true;
        QTest::newRow("same address, other netmask")
            << QByteArray("02:11:22:00:20:01,10.213.0.21,255.255.0.0,,,") << true << false;
        QTest::newRow("same, and a gateway")
            << QByteArray("02:11:22:00:20:01,10.213.0.21,255.255.255.0,10.213.0.1,,") << true << false;
        QTest::newRow("same, and remote management off")
            << QByteArray("02:11:22:00:20:01,10.213.0.21,255.255.255.0,,,disable") << true << false;
        QTest::newRow("not in the list") << QByteArray("02:11:22:00:20:09,10.213.0.21,255.255.255.0,,,") << false
                                         << false;
    }
    void previewOfALine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, listed);
        QFETCH(bool, unchanged);
        Listing listing({Listed(kFirst, "10.213.0.21 10.10.0.21 ", "255.255.255.0 255.255.0.0 ")});
        const AddressPlan plan = ReadAddressPlan("mac,ip,netmask,gateway,dns,remote\n" + line + "\n");
        QCOMPARE(plan.fault, PlanFault::None);

        const std::vector<PlanLine> lines = PreviewPlan(plan.devices, listing.sessions);
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].found, listed);
        QCOMPARE(lines[0].unchanged, unchanged);
        QCOMPARE(lines[0].ip, listed ? QStringLiteral("10.213.0.21") : QString());
        // What goes out is the text the command line and the dialog build for the line; a
        // device not listed yet is in it, to be pushed once found.
        const std::map<MacAddress, QString> texts = RolloutTexts(lines);
        QCOMPARE(texts.size(), size_t(unchanged ? 0 : 1));
        if (!unchanged)
            QCOMPARE(texts.begin()->second, BuildNetworkSettings(plan.devices[0].settings));
    }

    // The list written as a plan: each device with its first address; one without an address
    // or with what is no address is left out and counted. Read back and applied, every line is
    // unchanged; two devices at one address make the reader name both lines.
    void listWrittenAsAPlan()
    {
        Listing listing({Listed(kFirst, "10.213.0.21 10.10.0.21 ", "255.255.255.0 255.255.0.0 "),
                         Listed(kSecond, "10.213.0.22", "255.255.255.0"),
                         Listed(MacAddress(0x02, 0x11, 0x22, 0x00, 0x20, 0x03), "", ""),
                         Listed(MacAddress(0x02, 0x11, 0x22, 0x00, 0x20, 0x04), "fe80::1", "ffff::")});
        std::vector<const devInfo*> devices;
        for (const auto& [mac, device] : listing.sessions.Devices())
            devices.push_back(&device);
        int leftOut = -1;
        const QByteArray csv = AddressPlanCsv(devices, &leftOut);
        QCOMPARE(leftOut, 2);
        QCOMPARE(csv, QByteArray("mac,ip,netmask\r\n"
                                 "02:11:22:00:20:01,10.213.0.21,255.255.255.0\r\n"
                                 "02:11:22:00:20:02,10.213.0.22,255.255.255.0\r\n"));
        const AddressPlan plan = ReadAddressPlan(csv);
        QCOMPARE(plan.fault, PlanFault::None);
        const std::vector<PlanLine> lines = PreviewPlan(plan.devices, listing.sessions);
        QVERIFY(std::all_of(lines.begin(), lines.end(), [](const PlanLine& line) { return line.unchanged; }));
        QVERIFY(RolloutTexts(lines).empty());

        Listing factory({Listed(kFirst, "192.168.1.1", "255.255.255.0"), Listed(kSecond, "192.168.1.1", "255.255.255.0")});
        std::vector<const devInfo*> defaults;
        for (const auto& [mac, device] : factory.sessions.Devices())
            defaults.push_back(&device);
        const AddressPlan refused = ReadAddressPlan(AddressPlanCsv(defaults, &leftOut));
        QCOMPARE(leftOut, 0);
        QCOMPARE(refused.fault, PlanFault::RepeatedAddress);
        QCOMPARE(refused.line, 3);
        QCOMPARE(refused.firstLine, 2);
    }
};

QTEST_GUILESS_MAIN(TestPlanRollout)
#include "tst_planrollout.moc"
