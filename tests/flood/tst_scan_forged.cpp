// The Scan Device page on a hostile segment: simulated devices, and a forger that sends
// discovery replies from a thousand fresh MACs a second that never answer anything else,
// inside the private network namespace.
#include "../scan/ScanPageHelpers.h"
#include "Flooder.h"
#include "TestSupport.h"

#include "devicelist/DeviceExport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr MacAddress kPcMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);
constexpr int kForgedPerSecond = 1000;

MacAddress RealMac(int device)
{
    return MacAddress(0x00, 0x11, 0x22, 0x00, 0x20, quint8(device));
}

// `count` devices, the last of them powered up `lateSeconds` into the scan.
Json::Value Devices(int count, double lateSeconds)
{
    Json::Value devices(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value device;
        device["mac"] = RealMac(i).Text().toStdString();
        device["ip"] = QStringLiteral("10.214.2.%1").arg(i + 1).toStdString();
        device["netmask"] = "255.255.255.0";
        device["password"] = "s3cret";
        device["profile"] = HALVANE_TEST_DATA "/api-profile-master.json";
        if (i == count - 1)
            device["powerUpAfter"] = lateSeconds;
        devices.append(device);
    }
    return devices;
}

// Sits between the page's socket and its sessions: notes when each real device was first
// heard and when its row first read "Finish", and the most records ever kept.
class Tap : public TolverinBootloaderToolUdpSocketF {
public:
    Tap(ScanService& service, int realDevices)
        : service(service)
        , realDevices(realDevices)
    {
        clock.start();
    }

    void OnDiscoveryReply(const quint8* data, int length) override
    {
        service.OnDiscoveryReply(data, length);
        const MacAddress mac = MacAddress::FromBytes(data);
        if (IsReal(mac) && service.Sessions().Devices().count(mac))
            firstHeard.try_emplace(mac, clock.elapsed());
        mostKept = std::max(mostKept, service.Sessions().Devices().size());
    }
    void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) override
    {
        service.OnApiReply(mac, std::move(request), std::move(reply));
        const auto found = service.Sessions().Devices().find(mac);
        if (IsReal(mac) && found != service.Sessions().Devices().end()
            && OutcomeOf(found->second) == SessionOutcome::Finish)
            finished.try_emplace(mac, clock.elapsed());
    }
    void OnRequestSent(const MacAddress& mac) override { service.OnRequestSent(mac); }
    LateReply OnReplyLate(const MacAddress& mac) override { return service.OnReplyLate(mac); }

    bool IsReal(const MacAddress& mac) const
    {
        for (int i = 0; i < realDevices; ++i)
            if (mac == RealMac(i))
                return true;
        return false;
    }

    QElapsedTimer clock;
    std::map<MacAddress, qint64> firstHeard;
    std::map<MacAddress, qint64> finished;
    size_t mostKept = 0;

private:
    ScanService& service;
    const int realDevices;
};

// The longest the event loop went without a turn while it ran.
class LoopWatch {
public:
    LoopWatch()
    {
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (sinceTick.isValid())
                longestMs = std::max(longestMs, sinceTick.restart());
            else
                sinceTick.start();
        });
        tick.start();
    }
    qint64 longestMs = 0;

private:
    QTimer tick;
    QElapsedTimer sinceTick;
};

} // namespace

class ScanForgedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void answeringDevicesGoFirst();
    void lateDeviceFinishesAmidBursts_data();
    void lateDeviceFinishesAmidBursts();
    void recordsStayWithinTheCap();
};

// Twenty devices answer from the start and one powered up four seconds into the flood: each
// finishes within ten seconds of its first discovery reply, and the window stays responsive.
void ScanForgedTest::answeringDevicesGoFirst()
{
    constexpr int kDevices = 21;
    constexpr double kLateSeconds = 4;
    DevSim sim;
    QVERIFY(sim.Start(Devices(kDevices, kLateSeconds),
                      {QStringLiteral("--forge-rate"), QString::number(kForgedPerSecond)}));
    TestContext test;
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    page.SetAdapter(PcAdapter(kPcMac));
    PasswordEdit(page)->setText(QStringLiteral("s3cret"));
    ScanButton(page)->click();
    QVERIFY(page.Service().Socket() && page.Service().Socket()->Transport().IsOpen());
    Tap tap(page.Service(), kDevices);
    page.Service().Socket()->SetCallback(&tap);

    LoopWatch watch;
    WaitUntil([&] { return tap.finished.size() == size_t(kDevices); }, 20000);
    const qint64 endMs = tap.clock.elapsed();
    page.Service().Socket()->SetCallback(&page.Service());
    qInfo("%zu of %d devices finished, %zu records, event loop held at most %lld ms", tap.finished.size(), kDevices,
          page.Service().Sessions().Devices().size(), watch.longestMs);

    for (int i = 0; i < kDevices; ++i) {
        const MacAddress mac = RealMac(i);
        QVERIFY2(tap.firstHeard.count(mac), qPrintable(mac.Text()));
        QVERIFY2(
            tap.finished.count(mac),
            qPrintable(mac.Text()
                       + QStringLiteral(" heard at %1 ms, not finished at %2 ms").arg(tap.firstHeard[mac]).arg(endMs)));
        const qint64 tookMs = tap.finished[mac] - tap.firstHeard[mac];
        QVERIFY2(tookMs < 10000, qPrintable(mac.Text() + QStringLiteral(" took %1 ms").arg(tookMs)));
    }
    // The late device came in the middle of the flood, past a thousand strangers.
    QVERIFY(tap.firstHeard[RealMac(kDevices - 1)] >= qint64(kLateSeconds * 1000) - 500);
    QVERIFY2(tap.mostKept > size_t(kForgedPerSecond), qPrintable(QString::number(tap.mostKept)));
    // The sanitizers and a shared machine add their own pauses; a loop held by the scan
    // itself stays far longer than this.
    QVERIFY2(watch.longestMs <= 250, qPrintable(QString::number(watch.longestMs)));
    QCOMPARE(test.messages.texts, QStringList());
}

void ScanForgedTest::lateDeviceFinishesAmidBursts_data()
{
    QTest::addColumn<QStringList>("forger");
    const QStringList burst{QStringLiteral("--forge"), QStringLiteral("2000")};
    QTest::newRow("fresh MACs") << burst;
    // Each comes back three probes later, its first request dropped long since, and its
    // session starts again.
    QTest::newRow("repeated MACs") << burst + QStringList{QStringLiteral("--forge-pool"), QStringLiteral("6000")};
    QTest::newRow("fresh MACs, each twice") << burst + QStringList{QStringLiteral("--forge-repeat"), QStringLiteral("2")};
}

// Twenty devices answer each probe, and right after them a forger answers it too, from two
// thousand MACs: a device powered up when the list is full is listed and finishes within ten
// seconds of its first reply. The list holds a fifth of its usual size, as many as the pool
// of repeated MACs, so that it is full by the twelfth second rather than the thirtieth.
void ScanForgedTest::lateDeviceFinishesAmidBursts()
{
    QFETCH(QStringList, forger);
    constexpr int kDevices = 21;
    constexpr double kLateSeconds = 14;
    constexpr size_t kCap = 6000;
    DevSim sim;
    QVERIFY(sim.Start(Devices(kDevices, kLateSeconds), forger));
    // The scan as the command line runs it: no window spends its time on the forger's rows.
    MessageRecorder messages;
    DiagnosticsRecorder diagnostics;
    ScanService service(messages, diagnostics);
    service.Sessions().SetMaxDevices(kCap);
    QVERIFY(service.Start(PcAdapter(kPcMac), QStringLiteral("admin"), QStringLiteral("s3cret")).opened);
    Tap tap(service, kDevices);
    service.Socket()->SetCallback(&tap);

    const MacAddress late = RealMac(kDevices - 1);
    WaitUntil([&] { return tap.finished.size() == size_t(kDevices) || tap.clock.elapsed() > 30000; }, 40000);
    service.Socket()->SetCallback(&service);
    qInfo("%zu of %d devices finished; the late one heard at %lld ms, finished at %lld ms; %zu records",
          tap.finished.size(), kDevices, tap.firstHeard.count(late) ? tap.firstHeard[late] : -1,
          tap.finished.count(late) ? tap.finished[late] : -1, service.Sessions().Devices().size());
    QVERIFY2(tap.firstHeard.count(late), "the late device was never listed");
    QVERIFY(tap.firstHeard[late] >= qint64(kLateSeconds * 1000) - 500);
    for (int i = 0; i < kDevices; ++i) {
        const MacAddress mac = RealMac(i);
        QVERIFY2(tap.finished.count(mac), qPrintable(mac.Text() + QStringLiteral(" never finished")));
        const qint64 tookMs = tap.finished[mac] - tap.firstHeard[mac];
        QVERIFY2(tookMs < 10000, qPrintable(mac.Text() + QStringLiteral(" took %1 ms").arg(tookMs)));
    }
    QCOMPARE(tap.mostKept, kCap);
    QCOMPARE(messages.texts, QStringList());
    service.Stop();
}

// A forger sends more fresh MACs than the list holds: the records never exceed it, the
// devices that answered keep theirs, one powered up after the list filled is still listed and
// finishes, and the user is told once.
void ScanForgedTest::recordsStayWithinTheCap()
{
    constexpr int kDevices = 3;
    constexpr size_t kCap = 1500;
    constexpr double kLateSeconds = 3;
    DevSim sim;
    QVERIFY(sim.Start(Devices(kDevices, kLateSeconds),
                      {QStringLiteral("--forge-rate"), QString::number(kForgedPerSecond)}));
    TestContext test;
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    page.Service().Sessions().SetMaxDevices(kCap);
    page.SetAdapter(PcAdapter(kPcMac));
    PasswordEdit(page)->setText(QStringLiteral("s3cret"));
    ScanButton(page)->click();
    QVERIFY(page.Service().Socket() && page.Service().Socket()->Transport().IsOpen());
    TolverinBootloaderToolUdpSocket& socket = *page.Service().Socket();
    Tap tap(page.Service(), kDevices);
    socket.SetCallback(&tap);

    // Past the late device's finish, until a second list's worth of strangers has come.
    size_t mostKeptRequests = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout,
            [&] { mostKeptRequests = std::max(mostKeptRequests, socket.Requests().Kept().size()); });
    watch.start(0);
    WaitUntil([&] { return tap.finished.size() == size_t(kDevices) && tap.clock.elapsed() > 4000; }, 15000);
    socket.SetCallback(&page.Service());

    const DevMap& devices = page.Service().Sessions().Devices();
    QVERIFY2(tap.mostKept <= kCap, qPrintable(QString::number(tap.mostKept)));
    QCOMPARE(devices.size(), kCap);
    QCOMPARE(size_t(DeviceList(page)->model()->rowCount()), kCap);
    QVERIFY2(mostKeptRequests <= kCap, qPrintable(QString::number(mostKeptRequests)));
    for (int i = 0; i < kDevices; ++i) {
        QVERIFY2(tap.finished.count(RealMac(i)), qPrintable(RealMac(i).Text()));
        QVERIFY(devices.count(RealMac(i)));
        QCOMPARE(Cell(page, RowOf(page, RealMac(i).Text()), 5), QStringLiteral("Finish"));
    }
    QVERIFY(tap.firstHeard[RealMac(kDevices - 1)] >= qint64(kLateSeconds * 1000) - 500);
    // Every row is a kept record's.
    for (int row = 0; row < DeviceList(page)->model()->rowCount(); ++row)
        QVERIFY(devices.count(*MacAddress::Parse(Cell(page, row, 0))));
    QCOMPARE(test.messages.texts, QStringList{QStringLiteral(
                                      "The device list is full at 1500 devices: to make room, the oldest devices that "
                                      "never answered are taken off it for as long as this scan runs.")});
}

QTEST_MAIN(ScanForgedTest)
#include "tst_scan_forged.moc"
