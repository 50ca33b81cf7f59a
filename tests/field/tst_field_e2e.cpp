// Both pages against devices that answer as devices do in the field: by unicast, by
// broadcast, from other subnets than the PC's; and only on the adapter that was chosen.
// The devices stand in namespaces of their own (tests/netns-run), so a datagram arrives on
// the adapter it was sent to. The cases that set up datagrams by hand need root; the rest
// also runs as an ordinary user (tst_field_e2e_as_user).
#include "../mgmt/MgmtTestSocket.h"
#include "../recovery/RecoveryPageHelpers.h"
#include "../scan/ScanPageHelpers.h"
#include "TestSupport.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/StringTable.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr MacAddress kPcMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);

Json::Value ManagedDevice(const char* mac, const char* ip, const char* reply = nullptr)
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    device["password"] = "s3cret";
    device["profile"] = std::string(HALVANE_TEST_DATA "/api-profile-master.json");
    if (reply)
        device["reply"] = reply;
    return device;
}

Json::Value Bootloader(const char* mac, const char* ip, const char* reply = nullptr)
{
    Json::Value device;
    device["mac"] = mac;
    device["ip"] = ip;
    device["netmask"] = "255.255.255.0";
    if (reply)
        device["reply"] = reply;
    return device;
}

// A discovery reply from `mac` (6 bytes) at 10.213.0.40/24, addressed to the PC's MAC.
QByteArray DiscoveryReply(const QByteArray& mac)
{
    return Datagram(0, QByteArray(reinterpret_cast<const char*>(kPcMac.data()), 6), mac,
                    QByteArray::fromHex("0ad50028ffffff00"));
}

QByteArray InitedReply(const QByteArray& mac)
{
    return QByteArray("Tolverin inited", 16) + mac;
}

// Where a datagram goes from a device side: as a unicast to the PC's address, as a limited
// broadcast, and as directed broadcasts of the PC's subnets.
const QStringList kEveryWay = {QStringLiteral("10.213.0.1"), QStringLiteral("255.255.255.255"),
                               QStringLiteral("10.213.0.255"), QStringLiteral("10.214.0.255")};

// The sources the simulator saw its datagrams come from, as "address:port".
QStringList Senders(DevSim& sim)
{
    QStringList senders;
    static const QRegularExpression from(QStringLiteral("\"from\":\"([0-9.]+):[0-9]+\""));
    for (const QString& line : sim.Output().split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = from.match(line); match.hasMatch())
            senders << match.captured(1);
    }
    return senders;
}

// Nothing the PC sent reached the second segment (its listener stands on the device port).
bool Silent(int listener)
{
    char byte;
    return ::recv(listener, &byte, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

// A device-side socket, closed whatever way the test ends.
struct DeviceSide {
    int fd;
    explicit DeviceSide(Segment segment = Segment::Devices, quint16 port = 0)
        : fd(DeviceSideSocket(segment, port))
    {
    }
    ~DeviceSide()
    {
        if (fd >= 0)
            ::close(fd);
    }
    DeviceSide(const DeviceSide&) = delete;
    DeviceSide& operator=(const DeviceSide&) = delete;
};

struct ScanPage {
    std::unique_ptr<CTolverinBootloaderToolWebmngDlg> page;

    explicit ScanPage(const AppContext& context, const QString& pcAddress = PcAddress())
        : page(std::make_unique<CTolverinBootloaderToolWebmngDlg>(context))
    {
        page->Create(nullptr);
        page->SetAdapter(Adapter::At(PcInterface(), pcAddress, kPcMac));
        PasswordEdit(*page)->setText(QStringLiteral("s3cret"));
        ScanButton(*page)->click();
    }
    int Rows() const { return DeviceList(*page)->model()->rowCount(); }
    QString Status(const QString& mac) const
    {
        const int row = RowOf(*page, mac);
        return row < 0 ? QString() : Cell(*page, row, 5);
    }
    bool AllFinish(const QStringList& macs, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor(
            [&] {
                return Rows() == macs.size() && std::all_of(macs.begin(), macs.end(), [&](const QString& mac) {
                           return Status(mac) == QLatin1String("Finish");
                       });
            },
            timeoutMs);
    }
};

struct RecoveryPage {
    std::unique_ptr<CTolverinBootloaderToolBasicDlg> page;

    explicit RecoveryPage(const AppContext& context, const QString& pcAddress = PcAddress())
        : page(std::make_unique<CTolverinBootloaderToolBasicDlg>(context))
    {
        page->Create(nullptr);
        page->SetAdapter(Adapter::At(PcInterface(), pcAddress));
        StartButton(*page)->click();
    }
    QStringList Lines() const { return LogLines(*page); }
};

// The window on the namespace's own adapters, with the entry that reads `entry` picked as a
// user picks it.
struct Window {
    SystemAdapterSource adapters;
    CTolverinBootloaderToolDlg window;

    Window(TestContext& test, const QString& entry)
        : adapters(test.diagnostics)
        , window(adapters, test.context)
    {
        window.Initialise();
        window.AdapterCombo()->setCurrentIndex(window.AdapterCombo()->findText(entry));
    }
    bool Picked() const { return window.AdapterCombo()->currentIndex() >= 0; }
    CTolverinBootloaderToolWebmngDlg& Scan() { return window.ScanPage(); }
    CTolverinBootloaderToolBasicDlg& Recovery() { return window.RecoveryPage(); }
    void StartScan()
    {
        PasswordEdit(Scan())->setText(QStringLiteral("s3cret"));
        ScanButton(Scan())->click();
    }
    QString Status(const QString& mac) { return Cell(Scan(), RowOf(Scan(), mac), 5); }
};

const QString kFirstEntry = QStringLiteral("10.213.0.1 / vpc (veth)");
const QString kSecondEntry = QStringLiteral("10.213.0.1 / vpc2 (veth)");

QString FoundLine(const QString& mac)
{
    return QStringLiteral("发现设备：") + mac;
}

// The message of a page whose adapter was lost.
QString LostMessage()
{
    return QStringLiteral(
        "The network adapter lost its address, or its link stayed down for more than 3 seconds. Stopped.");
}

bool IsProbe(const QByteArray& datagram)
{
    return datagram.size() == 26;
}

} // namespace

class FieldEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void scanHearsEveryWayOfAnswering_data();
    void scanHearsEveryWayOfAnswering();
    void recoveryHearsEveryWayOfAnswering_data();
    void recoveryHearsEveryWayOfAnswering();
    void scanHearsOnlyTheChosenAdapter();
    void recoveryHearsOnlyTheChosenAdapter();
    void chosenSecondAddressIsTheSource();
    void answersArriveOnceInOrder();
    void oneAddressOnTwoAdapters_data();
    void oneAddressOnTwoAdapters();
    void adapterLostStopsThePage_data();
    void adapterLostStopsThePage();
    void briefLinkFlapKeepsScanning();
};

void FieldEndToEndTest::scanHearsEveryWayOfAnswering_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("unicast") << QStringLiteral("unicast");
    QTest::newRow("limited broadcast") << QStringLiteral("broadcast");
    QTest::newRow("directed broadcast") << QStringLiteral("directed");
}

// Two devices in the PC's subnet answer as the row says; one on its factory address in
// another subnet can only answer by limited broadcast.
void FieldEndToEndTest::scanHearsEveryWayOfAnswering()
{
    QFETCH(QString, reply);
    DevSim sim;
    QVERIFY(sim.Start(
        JsonArray({ManagedDevice("00:11:22:00:00:01", "10.213.0.21"), ManagedDevice("00:11:22:00:00:02", "10.213.0.22"),
                   ManagedDevice("00:11:22:00:00:03", "192.168.1.20", "broadcast")}),
        {QStringLiteral("--reply"), reply}));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    ScanPage scan(test.context);
    QVERIFY(scan.AllFinish({QStringLiteral("00:11:22:00:00:01"), QStringLiteral("00:11:22:00:00:02"),
                            QStringLiteral("00:11:22:00:00:03")}));
    QCOMPARE(Cell(*scan.page, RowOf(*scan.page, QStringLiteral("00:11:22:00:00:03")), 1),
             QStringLiteral("192.168.1.20 "));
    QCOMPARE(messages.texts, QStringList());
}

void FieldEndToEndTest::recoveryHearsEveryWayOfAnswering_data()
{
    scanHearsEveryWayOfAnswering_data();
}

// A bootloader in the PC's subnet answers as the row says; one on its built-in address in
// another subnet by limited broadcast. The web service is where each answered from.
void FieldEndToEndTest::recoveryHearsEveryWayOfAnswering()
{
    QFETCH(QString, reply);
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30"),
                                 Bootloader("00:1a:2b:3c:4d:02", "192.168.1.1", "broadcast")}),
                      {QStringLiteral("--reply"), reply}));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    RecoveryPage recovery(test.context);
    QTRY_VERIFY_WITH_TIMEOUT(recovery.Lines().contains(WebLine(QStringLiteral("10.213.0.30")))
                                 && recovery.Lines().contains(WebLine(QStringLiteral("192.168.1.1"))),
                             5000);
    QVERIFY(recovery.Lines().contains(QStringLiteral("发现设备：00:1a:2b:3c:4d:01")));
    QVERIFY(recovery.Lines().contains(QStringLiteral("发现设备：00:1a:2b:3c:4d:02")));
    QCOMPARE(messages.texts, QStringList());
}

// A second adapter leads to another segment. What arrives there, by unicast to the chosen
// address or by any broadcast, is not the chosen segment's and never reaches the list; the
// same datagrams from the chosen segment do. And the probes never leave through it.
void FieldEndToEndTest::scanHearsOnlyTheChosenAdapter()
{
    if (!IsRoot())
        QSKIP("sending from the device sides by hand needs root");
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({ManagedDevice("00:11:22:00:00:01", "10.213.0.21")})));
    const DeviceSide chosenSide;
    const DeviceSide otherSide(Segment::Second);
    const DeviceSide otherListener(Segment::Second, 1467);
    QVERIFY(chosenSide.fd >= 0 && otherSide.fd >= 0 && otherListener.fd >= 0);
    TestContext test;
    const MessageRecorder& messages = test.messages;
    ScanPage scan(test.context);
    QVERIFY(scan.AllFinish({QStringLiteral("00:11:22:00:00:01")}));
    const quint16 port = scan.page->Service().Socket()->Transport().LocalPort();

    for (qsizetype way = 0; way < kEveryWay.size(); ++way) {
        const QByteArray mac = QByteArray::fromHex("00aa000000") + char(way);
        SendFromDeviceSide(otherSide.fd, DiscoveryReply(mac), kEveryWay[way], port);
    }
    // 10.214.0.255 is not a subnet of the chosen adapter's, so only the first three count.
    for (qsizetype way = 0; way < 3; ++way) {
        const QByteArray mac = QByteArray::fromHex("00bb000000") + char(way);
        QCOMPARE(SendFromDeviceSide(chosenSide.fd, DiscoveryReply(mac), kEveryWay[way], port), 26 + 8);
    }
    QVERIFY(QTest::qWaitFor([&] { return scan.Rows() == 4; }, 5000));
    QTest::qWait(300);
    QStringList listed;
    for (int row = 0; row < scan.Rows(); ++row)
        listed << Cell(*scan.page, row, 0);
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("00:bb:00:00:00:00"),
                                  QStringLiteral("00:bb:00:00:00:01"), QStringLiteral("00:bb:00:00:00:02")}));
    QVERIFY(Silent(otherListener.fd));
    QCOMPARE(messages.texts, QStringList());
}

void FieldEndToEndTest::recoveryHearsOnlyTheChosenAdapter()
{
    if (!IsRoot())
        QSKIP("sending from the device sides by hand needs root");
    const DeviceSide chosenSide;
    const DeviceSide otherSide(Segment::Second);
    const DeviceSide otherListener(Segment::Second, 1467);
    QVERIFY(chosenSide.fd >= 0 && otherSide.fd >= 0 && otherListener.fd >= 0);
    TestContext test;
    const MessageRecorder& messages = test.messages;
    RecoveryPage recovery(test.context);
    const quint16 port = recovery.page->Service().Socket()->Transport().LocalPort();
    // Wait for an init to go out, so that one would have reached the second segment too.
    QTest::qWait(700);

    for (qsizetype way = 0; way < kEveryWay.size(); ++way)
        SendFromDeviceSide(otherSide.fd, InitedReply(QByteArray::fromHex("00aa000000") + char(way)), kEveryWay[way],
                           port);
    for (qsizetype way = 0; way < 3; ++way)
        SendFromDeviceSide(chosenSide.fd, InitedReply(QByteArray::fromHex("00bb000000") + char(way)), kEveryWay[way],
                           port);
    QTRY_VERIFY_WITH_TIMEOUT(recovery.Lines().filter(QStringLiteral("发现设备：")).size() >= 3, 5000);
    QTest::qWait(300);
    QCOMPARE(recovery.Lines().filter(QStringLiteral("发现设备：")),
             (QStringList{QStringLiteral("发现设备：00:bb:00:00:00:00"), QStringLiteral("发现设备：00:bb:00:00:00:01"),
                          QStringLiteral("发现设备：00:bb:00:00:00:02")}));
    QVERIFY(Silent(otherListener.fd));
    QCOMPARE(messages.texts, QStringList());
}

// The user picked the adapter's second address: everything leaves from it, and the devices'
// unicast answers to it are heard.
void FieldEndToEndTest::chosenSecondAddressIsTheSource()
{
    if (!IsRoot())
        QSKIP("adding an address needs root");
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), QStringList{QStringLiteral("addr"), QStringLiteral("add"),
                                                                 QStringLiteral("10.213.0.7/24"), QStringLiteral("dev"),
                                                                 QStringLiteral("vpc")}),
             0);
    TestContext test;
    const MessageRecorder& messages = test.messages;
    QStringList senders;
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({ManagedDevice("00:11:22:00:00:01", "10.213.0.21")})));
        ScanPage scan(test.context, QStringLiteral("10.213.0.7"));
        QVERIFY(scan.AllFinish({QStringLiteral("00:11:22:00:00:01")}));
        // The simulator's account of what it received may trail its answers.
        QVERIFY(sim.WaitForReceived(
            [](const QByteArray& datagram) { return datagram.mid(26).startsWith("GET /api/tovmng/1/user/logout?"); }));
        senders << Senders(sim);
    }
    {
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")})));
        RecoveryPage recovery(test.context, QStringLiteral("10.213.0.7"));
        QTRY_VERIFY_WITH_TIMEOUT(recovery.Lines().contains(WebLine(QStringLiteral("10.213.0.30"))), 5000);
        QVERIFY(sim.WaitForReceived(
            [](const QByteArray& datagram) { return datagram.startsWith(QByteArray("Tolverin cmd", 13)); }));
        senders << Senders(sim);
    }
    QVERIFY(senders.size() >= 12); // the probe, nine requests, an init and a command at least
    QCOMPARE(senders.filter(QStringLiteral("10.213.0.7")).size(), senders.size());
    QCOMPARE(messages.texts, QStringList());
}

// The scan socket spreads what arrives over several kernel sockets on its port. Whichever
// way devices answer, each answer reaches the session work once, and a device's answers
// keep their order (a device answers one way).
void FieldEndToEndTest::answersArriveOnceInOrder()
{
    if (!IsRoot())
        QSKIP("sending from the device side by hand needs root");
    constexpr int kSenders = 24;
    constexpr int kEach = 12;
    std::vector<std::unique_ptr<DeviceSide>> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<DeviceSide>());
        QVERIFY(senders.back()->fd >= 0);
    }
    RecordingCallback callback;
    CapturingSocket socket(&callback, PcAdapter(), std::make_unique<AsyncUdpSocket>());
    QVERIFY(!socket.CreateFailed());
    const quint16 port = socket.Transport().LocalPort();

    // Senders take turns, each answer saying who sent it and its place in the sender's order.
    QList<QByteArray> expected;
    for (int n = 0; n < kEach; ++n) {
        for (int i = 0; i < kSenders; ++i) {
            const QString& way = kEveryWay[i % 3];
            const QByteArray mac = QByteArray::fromHex("00cc0000") + char(i) + char(n);
            QCOMPARE(SendFromDeviceSide(senders[size_t(i)]->fd, DiscoveryReply(mac), way, port), 26 + 8);
            expected << mac;
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return callback.discoveries.size() >= expected.size(); }, 5000));
    QTest::qWait(300);
    QCOMPARE(callback.discoveries.size(), expected.size());
    QList<QByteArray> heard;
    for (const QByteArray& discovery : callback.discoveries)
        heard << discovery.left(6);
    for (int i = 0; i < kSenders; ++i) {
        const QByteArray prefix = QByteArray::fromHex("00cc0000") + char(i);
        QList<QByteArray> fromSender;
        for (const QByteArray& mac : heard) {
            if (mac.startsWith(prefix))
                fromSender << mac;
        }
        QCOMPARE(fromSender.size(), kEach);
        for (int n = 0; n < kEach; ++n)
            QCOMPARE(int(fromSender[n].at(5)), n);
    }
}

void FieldEndToEndTest::oneAddressOnTwoAdapters_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("segment");
    QTest::newRow("scan, first adapter") << false << kFirstEntry << 0;
    QTest::newRow("scan, second adapter") << false << kSecondEntry << 1;
    QTest::newRow("recovery, first adapter") << true << kFirstEntry << 0;
    QTest::newRow("recovery, second adapter") << true << kSecondEntry << 1;
}

// vpc and vpc2 hold the same address, each in front of a segment with a device of its own.
// The page hears the devices behind the entry that was picked, and only those.
void FieldEndToEndTest::oneAddressOnTwoAdapters()
{
    QFETCH(bool, recovery);
    QFETCH(QString, entry);
    QFETCH(int, segment);
    const QStringList macs =
        recovery ? QStringList{QStringLiteral("00:1a:2b:3c:4d:01"), QStringLiteral("00:1a:2b:3c:4d:02")}
                 : QStringList{QStringLiteral("00:11:22:00:00:01"), QStringLiteral("00:11:22:00:00:02")};
    const auto device = [recovery](const QString& mac, const char* ip) {
        return recovery ? Bootloader(mac.toLatin1().constData(), ip) : ManagedDevice(mac.toLatin1().constData(), ip);
    };
    DevSim first;
    DevSim second(Segment::Second);
    QVERIFY(first.Start(JsonArray({device(macs[0], "10.213.0.21")})));
    QVERIFY(second.Start(JsonArray({device(macs[1], "10.213.0.22")})));
    const QString& heard = macs[segment];
    TestContext test;
    Window window(test, entry);
    QVERIFY(window.Picked());
    if (recovery) {
        StartButton(window.Recovery())->click();
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(window.Recovery()).contains(FoundLine(heard)), 5000);
        // Long enough for the inits to have reached the other segment, had they gone there.
        QTest::qWait(1200);
        QStringList found = LogLines(window.Recovery()).filter(QStringLiteral("发现设备："));
        found.removeDuplicates(); // a bootloader answers every init
        QCOMPARE(found, QStringList{FoundLine(heard)});
    } else {
        window.StartScan();
        QTRY_COMPARE_WITH_TIMEOUT(window.Status(heard), QStringLiteral("Finish"), 10000);
        // A second probe has gone out meanwhile.
        QTest::qWait(2500);
        QCOMPARE(DeviceList(window.Scan())->model()->rowCount(), 1);
    }
    QCOMPARE(test.messages.texts, QStringList());
}

void FieldEndToEndTest::adapterLostStopsThePage_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("undo");
    const QString removed = QStringLiteral("addr del 10.213.0.1/24 vpc");
    const QString restored = QStringLiteral("addr add 10.213.0.1/24 vpc");
    const QString pulled = QStringLiteral("link vdev down");
    const QString plugged = QStringLiteral("link vdev up");
    QTest::newRow("scan, address removed") << false << removed << restored;
    QTest::newRow("scan, cable pulled") << false << pulled << plugged;
    QTest::newRow("scan, adapter switched off")
        << false << QStringLiteral("link vpc down") << QStringLiteral("link vpc up");
    QTest::newRow("recovery, address removed") << true << removed << restored;
    QTest::newRow("recovery, cable pulled") << true << pulled << plugged;
}

// The adapter loses its address, or its link for more than 3 s, while a page runs: one
// message says so, and the page is idle again with what it found still shown.
void FieldEndToEndTest::adapterLostStopsThePage()
{
    QFETCH(bool, recovery);
    QFETCH(QString, change);
    QFETCH(QString, undo);
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({recovery ? Bootloader("00:1a:2b:3c:4d:01", "10.213.0.30")
                                          : ManagedDevice("00:11:22:00:00:01", "10.213.0.21")})));
    TestContext test;
    Window window(test, kFirstEntry);
    QVERIFY(window.Picked());
    const QString mac = recovery ? QStringLiteral("00:1a:2b:3c:4d:01") : QStringLiteral("00:11:22:00:00:01");
    if (recovery) {
        StartButton(window.Recovery())->click();
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(window.Recovery()).contains(WebLine(QStringLiteral("10.213.0.30"))), 5000);
    } else {
        window.StartScan();
        QTRY_COMPARE_WITH_TIMEOUT(window.Status(mac), QStringLiteral("Finish"), 10000);
    }
    QElapsedTimer sinceChange;
    sinceChange.start();
    const NetworkChange changed(change, undo);
    QVERIFY(changed.Made());
    QTRY_COMPARE_WITH_TIMEOUT(test.messages.texts, QStringList{LostMessage()}, 10000);
    if (change.startsWith(QLatin1String("link")))
        QVERIFY2(sinceChange.elapsed() >= 3000, QByteArray::number(sinceChange.elapsed()).constData());
    QCOMPARE(test.messages.icons, QList<MessageIcon>{MessageIcon::Exclamation});
    if (recovery) {
        QVERIFY(!window.Recovery().Running());
        QVERIFY(!window.Recovery().Service().Running());
        QCOMPARE(StartButton(window.Recovery())->text(), QStringLiteral("Start"));
        QVERIFY(LogLines(window.Recovery()).contains(FoundLine(mac)));
        QCOMPARE(LogLines(window.Recovery()).last(), QStringLiteral("Service exited"));
    } else {
        QVERIFY(!window.Scan().Scanning());
        QVERIFY(!window.Scan().Service().Scanning());
        QCOMPARE(ScanButton(window.Scan())->text(), QStringLiteral("Scan"));
        QVERIFY(UserNameEdit(window.Scan())->isEnabled());
        QCOMPARE(DeviceList(window.Scan())->model()->rowCount(), 1);
        QCOMPARE(window.Status(mac), QStringLiteral("Finish"));
    }
    // Said once: nothing more comes of the adapter that is gone.
    QTest::qWait(1000);
    QCOMPARE(test.messages.texts.size(), 1);
}

// A cable pulled and plugged back in within a second is not a lost adapter: the scan goes on
// and its probes reach the devices again.
void FieldEndToEndTest::briefLinkFlapKeepsScanning()
{
    DevSim sim;
    QVERIFY(sim.Start(JsonArray({ManagedDevice("00:11:22:00:00:01", "10.213.0.21")})));
    TestContext test;
    Window window(test, kFirstEntry);
    QVERIFY(window.Picked());
    window.StartScan();
    QTRY_COMPARE_WITH_TIMEOUT(window.Status(QStringLiteral("00:11:22:00:00:01")), QStringLiteral("Finish"), 10000);
    {
        const NetworkChange pulled(QStringLiteral("link vdev down"), QStringLiteral("link vdev up"));
        QVERIFY(pulled.Made());
        QTest::qWait(1000);
    }
    const QList<QByteArray> before = sim.Received();
    const int probes = int(std::count_if(before.begin(), before.end(), IsProbe));
    QVERIFY(sim.WaitForReceived(IsProbe, probes + 1, 3000));
    QTest::qWait(3000);
    QCOMPARE(test.messages.texts, QStringList());
    QVERIFY(window.Scan().Scanning());
    QCOMPARE(ScanButton(window.Scan())->text(), QStringLiteral("Stop"));
}

QTEST_MAIN(FieldEndToEndTest)
#include "tst_field_e2e.moc"
