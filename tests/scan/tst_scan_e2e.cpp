// The Scan Device page against simulated devices, inside the private network namespace:
// probing, whole sessions into the list, settings pushed to the selected devices, Stop and
// a fresh Scan.
#include "ScanPageHelpers.h"
#include "TestSupport.h"

#include "devicelist/DeviceExport.h"
#include "platform/StringTable.h"
#include "widgets/IpAddressEdit.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr MacAddress kPcMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);
const QStringList kMacs = {QStringLiteral("00:11:22:00:00:01"), QStringLiteral("00:11:22:00:00:02"),
                           QStringLiteral("00:11:22:00:00:03")};

Json::Value Device(const QString& mac, const char* profile)
{
    Json::Value device;
    device["mac"] = mac.toStdString();
    device["netmask"] = "255.255.255.0";
    device["user"] = "admin";
    device["password"] = "s3cret";
    device["profile"] = std::string(HALVANE_TEST_DATA "/") + profile;
    return device;
}

Json::Value ThreeDevices()
{
    Json::Value devices(Json::arrayValue);
    devices.append(Device(kMacs[0], "api-profile-master.json"));
    devices.append(Device(kMacs[1], "api-profile-station.json"));
    devices.append(Device(kMacs[2], "api-profile-master.json"));
    return devices;
}

// The management datagram's fields as the device side sees them.
bool IsProbe(const QByteArray& datagram)
{
    return datagram == ManagementDatagram({0, MacAddress::Broadcast(), MacAddress()});
}
QString DestinationMac(const QByteArray& datagram)
{
    return QString::fromLatin1(datagram.mid(14, 6).toHex(':'));
}
QByteArray SourceMac(const QByteArray& datagram)
{
    return datagram.mid(20, 6);
}
QByteArray Payload(const QByteArray& datagram)
{
    return datagram.mid(26);
}
bool IsInfoRequest(const QByteArray& datagram)
{
    return Payload(datagram).startsWith("GET /api/tovmng/info\r\n");
}
bool IsSettingsPush(const QByteArray& datagram)
{
    return Payload(datagram).startsWith("POST /api/tovmng/1/dev/set?token=");
}
int CountInfoRequests(DevSim& sim, const QString& mac)
{
    const QList<QByteArray> received = sim.Received();
    return int(std::count_if(received.begin(), received.end(), [&](const QByteArray& datagram) {
        return IsInfoRequest(datagram) && DestinationMac(datagram) == mac;
    }));
}
QString Body(const QByteArray& datagram)
{
    const QByteArray payload = Payload(datagram);
    return QString::fromUtf8(payload.mid(payload.indexOf("\r\n\r\n") + 4));
}

qsizetype CountProbes(DevSim& sim)
{
    const QList<QByteArray> received = sim.Received();
    return std::count_if(received.begin(), received.end(), IsProbe);
}

QStringList AllCells(const CTolverinBootloaderToolWebmngDlg& page)
{
    QStringList cells;
    for (int row = 0; row < DeviceList(page)->model()->rowCount(); ++row)
        for (int column = 0; column < DeviceList(page)->model()->columnCount(); ++column)
            cells << Cell(page, row, column);
    return cells;
}

// The page created and bound to the PC side of the namespace, as after picking that adapter,
// with the simulated devices' password typed in.
struct BoundPage {
    std::unique_ptr<CTolverinBootloaderToolWebmngDlg> page;

    explicit BoundPage(const AppContext& context)
        : page(std::make_unique<CTolverinBootloaderToolWebmngDlg>(context))
    {
        page->Create(nullptr);
        page->SetAdapter(PcAdapter(kPcMac));
        PasswordEdit(*page)->setText(QStringLiteral("s3cret"));
    }
    void ClickScan() { ScanButton(*page)->click(); }
    int Rows() const { return DeviceList(*page)->model()->rowCount(); }
    QString Status(const QString& mac) const
    {
        const int row = RowOf(*page, mac);
        return row < 0 ? QString() : Cell(*page, row, 5);
    }
    // Every device listed, each row on "Finish", and no request left waiting for its reply.
    bool AllFinished(int timeoutMs = 10000) const
    {
        return QTest::qWaitFor(
            [&] {
                if (Rows() != kMacs.size() || !page->Service().Socket()
                    || !page->Service().Socket()->Requests().Kept().empty())
                    return false;
                return std::all_of(kMacs.begin(), kMacs.end(),
                                   [&](const QString& mac) { return Status(mac) == QLatin1String("Finish"); });
            },
            timeoutMs);
    }
};

} // namespace

class ScanEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }
    void probesAtOnceThenEveryTwoSeconds();
    void scanListsDevicesAndPushesWirelessSettings();
    void stopKeepsRowsAndScanStartsAfresh();
    void lostReplyIsMendedByACopy();
    void oneAddressForSeveralDevicesIsAskedFirst();
    void settingsTheDeviceLeavesUnansweredShowNoReply();
    void settingsGoToTheRowsShownSelected();
    void planSavedAndAppliedChangesNothing();
    void planGivingTwoDevicesOneAddressIsRefused();
    void userNameKeptForTheNextRun();
};

void ScanEndToEndTest::probesAtOnceThenEveryTwoSeconds()
{
    DevSim sim;
    QVERIFY(sim.Start(Json::Value(Json::arrayValue)));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    BoundPage bound(test.context);

    bound.ClickScan();
    QCOMPARE(ScanButton(*bound.page)->text(), QStringLiteral("Stop"));
    QVERIFY(!UserNameEdit(*bound.page)->isEnabled());
    QVERIFY(!PasswordEdit(*bound.page)->isEnabled());
    QVERIFY(sim.WaitForReceived(IsProbe, 1, 1000));
    QTest::qWait(1200);
    QCOMPARE(CountProbes(sim), 1);
    QVERIFY(sim.WaitForReceived(IsProbe, 2, 1500));

    bound.ClickScan();
    QCOMPARE(ScanButton(*bound.page)->text(), QStringLiteral("Scan"));
    QVERIFY(UserNameEdit(*bound.page)->isEnabled());
    QVERIFY(PasswordEdit(*bound.page)->isEnabled());
    QTest::qWait(2500);
    QCOMPARE(CountProbes(sim), 2);
    QCOMPARE(messages.texts, QStringList());
}

void ScanEndToEndTest::scanListsDevicesAndPushesWirelessSettings()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;

    bound.ClickScan();
    QVERIFY(bound.AllFinished());
    for (const QString& mac : kMacs) {
        const int row = RowOf(page, mac);
        QCOMPARE(Cell(page, row, 3), QStringLiteral("HX-5AC"));
        QCOMPARE(Cell(page, row, 7), mac == kMacs[1] ? QStringLiteral("B-Slave") : QStringLiteral("A-Master"));
        QCOMPARE(Cell(page, row, 10), QStringLiteral("halvane-link"));
    }
    // Save List names the adapter the page scans on every record.
    QTemporaryDir folder;
    test.files.choice = SaveChoice{folder.filePath(QStringLiteral("devices.json")), 1};
    DeviceList(page)->actions()[1]->trigger();
    QFile saved(test.files.choice->path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QStringList adapters;
    for (const QJsonValue& record : QJsonDocument::fromJson(saved.readAll()).array())
        adapters << record[QLatin1String("adapter")].toString();
    QCOMPARE(adapters, QStringList(kMacs.size(), QStringLiteral("vpc")));
    const QStringList shownBefore = AllCells(page);

    // A cancelled dialog hands nothing to anyone.
    SelectRows(page, {2, 0});
    // What the devices received so far reaches this process a little later.
    QTest::qWait(300);
    const qsizetype beforeCancel = sim.Received().size();
    QVERIFY(ClickThroughDialog(ConfigNetworkButton(page), page.NetworkDialog(), [] {}));
    QTest::qWait(300);
    const QList<QByteArray> afterCancel = sim.Received().mid(beforeCancel);
    QVERIFY(std::all_of(afterCancel.begin(), afterCancel.end(), IsProbe));

    const qsizetype beforeConfig = sim.Received().size();
    const bool shown = ClickThroughDialog(ConfigWirelessButton(page), page.WirelessDialog(), [&] {
        CTolverinBootloaderToolWebRfDlg& dialog = page.WirelessDialog();
        dialog.GetDlgItem<QComboBox>(1041)->setCurrentText(QStringLiteral("20 dBm"));
        dialog.GetDlgItem<QComboBox>(1042)->setCurrentText(QStringLiteral("20/40"));
        dialog.GetDlgItem<QComboBox>(1043)->setCurrentText(QStringLiteral("3000 m"));
        dialog.GetDlgItem<QPushButton>(1)->click();
    });
    QVERIFY(shown);
    const QString top = Cell(page, 0, 0);
    const QString bottom = Cell(page, 2, 0);
    QVERIFY(sim.WaitForReceived(IsSettingsPush, 2));
    // Both answered, and not yet read back.
    const DeviceSessions& sessions = page.Service().Sessions();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return sessions.Find(ParseMac(top))->proof.answered && sessions.Find(ParseMac(bottom))->proof.answered;
        },
        5000));

    // Each selected device starts again from the info request, the top row's first; each
    // receives the dialog's text as it is; the unselected one receives nothing.
    const QList<QByteArray> sent = sim.Received().mid(beforeConfig);
    QStringList infoTo;
    QMap<QString, QStringList> settingsTo;
    for (const QByteArray& datagram : sent) {
        if (IsInfoRequest(datagram))
            infoTo << DestinationMac(datagram);
        if (IsSettingsPush(datagram))
            settingsTo[DestinationMac(datagram)] << Body(datagram);
        if (!IsProbe(datagram))
            QCOMPARE(SourceMac(datagram), QByteArray(reinterpret_cast<const char*>(kPcMac.data()), 6));
    }
    QCOMPARE(infoTo, QStringList({top, bottom}));
    const QString expected = ReadTestData(QStringLiteral("config-wireless-chosen.json"));
    QCOMPARE(settingsTo.size(), 2);
    QCOMPARE(settingsTo.value(top), QStringList{expected});
    QCOMPARE(settingsTo.value(bottom), QStringList{expected});
    // Each push ends on what its read-back read: the power pushed, applied; the row not
    // selected as it was.
    QTRY_VERIFY_WITH_TIMEOUT(bound.Status(top) == QLatin1String("Applied") && bound.Status(bottom) == QLatin1String("Applied"),
                             15000);
    QStringList shownAfter = shownBefore;
    for (const QString& mac : {top, bottom}) {
        const int row = RowOf(page, mac);
        shownAfter[row * DeviceRowModel::kColumnCount + 5] = QStringLiteral("Applied");
        shownAfter[row * DeviceRowModel::kColumnCount + 8] = Cell(page, row, 8);
        QVERIFY(Cell(page, row, 8).startsWith(QLatin1String("20 / ")));
    }
    QCOMPARE(AllCells(page), shownAfter);
    QCOMPARE(messages.texts, QStringList());
}

void ScanEndToEndTest::stopKeepsRowsAndScanStartsAfresh()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    BoundPage bound(test.context);

    bound.ClickScan();
    QVERIFY(bound.AllFinished());
    bound.ClickScan();
    QVERIFY(!bound.page->Service().Socket());
    QCOMPARE(bound.Rows(), 3);
    for (const QString& mac : kMacs)
        QCOMPARE(bound.Status(mac), QStringLiteral("Finish"));

    bound.ClickScan();
    QCOMPARE(bound.Rows(), 0);
    QVERIFY(bound.page->Service().Sessions().Devices().empty());
    QVERIFY(bound.AllFinished());
    QCOMPARE(messages.texts, QStringList());
}

// The reply to the station's system status request is lost. The request goes again a
// time-out later, byte for byte, and the session goes on: no device is asked for its identity
// twice.
void ScanEndToEndTest::lostReplyIsMendedByACopy()
{
    Json::Value devices = ThreeDevices();
    devices[1]["dropReplies"].append(5);
    DevSim sim;
    QVERIFY(sim.Start(devices));
    TestContext test;
    const MessageRecorder& messages = test.messages;
    BoundPage bound(test.context);

    bound.ClickScan();
    QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains(QStringLiteral("{\"dropped\"")); }, 5000));
    QVERIFY(bound.AllFinished());
    QCOMPARE(Cell(*bound.page, RowOf(*bound.page, kMacs[1]), 7), QStringLiteral("B-Slave"));
    for (const QString& mac : kMacs)
        QCOMPARE(CountInfoRequests(sim, mac), 1);
    QVERIFY(bound.page->Service().Socket()->Resends() >= 1);
    QCOMPARE(messages.texts, QStringList());
}

// Config Network with two rows selected asks before one address goes to both; No keeps the
// dialog open with what was typed, and nothing is sent until Yes.
void ScanEndToEndTest::oneAddressForSeveralDevicesIsAskedFirst()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    MessageRecorder& messages = test.messages;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;
    bound.ClickScan();
    QVERIFY(bound.AllFinished());
    SelectRows(page, {0, 2});

    CTolverinBootloaderToolWebsetDlg& dialog = page.NetworkDialog();
    bool openAfterNo = false;
    QString addressAfterNo;
    qsizetype pushesAfterNo = -1;
    const bool shown = ClickThroughDialog(ConfigNetworkButton(page), dialog, [&] {
        dialog.GetDlgItem<IpAddressEdit>(1026)->setText(QStringLiteral("10.213.0.77"));
        messages.answer = false;
        dialog.GetDlgItem<QPushButton>(1)->click();
        openAfterNo = dialog.isVisible();
        addressAfterNo = dialog.GetDlgItem<IpAddressEdit>(1026)->text();
        QTest::qWait(300);
        const QList<QByteArray> received = sim.Received();
        pushesAfterNo = std::count_if(received.begin(), received.end(), IsSettingsPush);
        messages.answer = true;
        dialog.GetDlgItem<QPushButton>(1)->click();
    });
    QVERIFY(shown);
    QVERIFY(openAfterNo);
    QCOMPARE(addressAfterNo, QStringLiteral("10.213.0.77"));
    QCOMPARE(pushesAfterNo, 0);
    const QString question = QStringLiteral(
        "Give all 2 selected devices the IP address 10.213.0.77? Devices that share an address conflict.");
    QCOMPARE(messages.questions, QStringList({question, question}));
    QVERIFY(!dialog.isVisible());
    QVERIFY(sim.WaitForReceived(
        [](const QByteArray& datagram) {
            return IsSettingsPush(datagram) && Body(datagram).contains(QStringLiteral("\"ip\" : \"10.213.0.77\""));
        },
        2));
    QCOMPARE(messages.texts, QStringList());
}

// A radio that restarts its network after new settings answers neither the dev/set nor
// anything else for a while, probes included. Once the settle time is over and it has not been
// heard since, its row says "No reply" with a tooltip; once it answers a probe again, it is
// read back, and the row says "Applied" with the power read. The dev/set went once.
void ScanEndToEndTest::settingsTheDeviceLeavesUnansweredShowNoReply()
{
    Json::Value devices = ThreeDevices();
    devices[0]["silentAfterSet"] = 11;
    DevSim sim;
    QVERIFY(sim.Start(devices));
    TestContext test;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;
    DeviceSessions& sessions = page.Service().Sessions();
    // Where the socket's clock stands, moved on by the test: the socket keeps since when replies
    // are awaited, the sessions read it against this clock.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    sessions.SetClock([&] { return now; });
    bound.ClickScan();
    QVERIFY(bound.AllFinished());

    SelectRows(page, {RowOf(page, kMacs[0])});
    QVERIFY(ClickThroughDialog(ConfigWirelessButton(page), page.WirelessDialog(), [&] {
        page.WirelessDialog().GetDlgItem<QComboBox>(1041)->setCurrentText(QStringLiteral("20 dBm"));
        page.WirelessDialog().GetDlgItem<QPushButton>(1)->click();
    }));
    QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains(QStringLiteral("{\"set\"")); }, 5000));
    const devInfo& device = (*sessions.Find(ParseMac(kMacs[0])));
    QVERIFY(QTest::qWaitFor([&] { return device.settingsPushed; }, 5000));
    QCOMPARE(bound.Status(kMacs[0]), QStringLiteral("Running"));

    now += DeviceSessions::kPushSettle;
    QTRY_COMPARE_WITH_TIMEOUT(bound.Status(kMacs[0]), QStringLiteral("No reply"), 3000);
    const QAbstractItemModel* model = DeviceList(page)->model();
    QCOMPARE(model->data(model->index(RowOf(page, kMacs[0]), 5), Qt::ToolTipRole).toString(),
             QStringLiteral("The settings were sent, and the device did not answer."));
    QVERIFY(ExportRecord(device)["push"].isNull());

    QTRY_COMPARE_WITH_TIMEOUT(bound.Status(kMacs[0]), QStringLiteral("Applied"), 16000);
    QCOMPARE(ExportRecord(device)["push"].asString(), std::string("applied"));
    QCOMPARE(Cell(page, RowOf(page, kMacs[0]), 8), QStringLiteral("20 / 149(5745) / 40"));
    QCOMPARE(sim.Output().count(QStringLiteral("{\"set\"")), 1);
    QCOMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 1);
    QCOMPARE(test.messages.texts, QStringList());
}

// Sorted and narrowed by the find bar, the rows the user sees selected are other devices
// than the rows found in those places: the settings reach exactly the ones seen.
void ScanEndToEndTest::settingsGoToTheRowsShownSelected()
{
    Json::Value devices(Json::arrayValue);
    QStringList macs;
    for (int i = 1; i <= 6; ++i) {
        macs << QStringLiteral("00:11:22:00:00:%1").arg(i, 2, 10, QLatin1Char('0'));
        devices.append(Device(macs.last(), i % 2 ? "api-profile-master.json" : "api-profile-station.json"));
    }
    DevSim sim;
    QVERIFY(sim.Start(devices));
    TestContext test;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;
    bound.ClickScan();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return bound.Rows() == 6 && std::all_of(macs.begin(), macs.end(), [&](const QString& mac) {
                       return bound.Status(mac) == QLatin1String("Finish");
                   });
        },
        10000));

    DeviceList(page)->sortByColumn(0, Qt::DescendingOrder);
    DeviceList(page)->actions()[2]->trigger();
    page.findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("b-slave"));
    QCOMPARE(bound.Rows(), 3);
    QCOMPARE(Cell(page, 0, 0), macs[5]);
    QCOMPARE(Cell(page, 2, 0), macs[1]);
    SelectRows(page, {2, 0});
    QTest::qWait(300);
    const qsizetype beforeConfig = sim.Received().size();
    QVERIFY(ClickThroughDialog(ConfigWirelessButton(page), page.WirelessDialog(), [&] {
        page.WirelessDialog().GetDlgItem<QComboBox>(1041)->setCurrentText(QStringLiteral("20 dBm"));
        page.WirelessDialog().GetDlgItem<QPushButton>(1)->click();
    }));
    QVERIFY(sim.WaitForReceived(IsSettingsPush, 2));
    // Time for a push to a third device to arrive, if one had gone out.
    QTest::qWait(1000);

    QStringList infoTo;
    QStringList settingsTo;
    for (const QByteArray& datagram : sim.Received().mid(beforeConfig)) {
        if (IsInfoRequest(datagram))
            infoTo << DestinationMac(datagram);
        if (IsSettingsPush(datagram))
            settingsTo << DestinationMac(datagram);
    }
    QCOMPARE(infoTo, QStringList({macs[5], macs[1]}));
    settingsTo.sort();
    QCOMPARE(settingsTo, QStringList({macs[1], macs[5]}));
    QCOMPARE(test.messages.texts, QStringList());
}

// The selected rows saved as an address plan and applied at once: every line of the preview
// is unchanged, and OK pushes nothing.
void ScanEndToEndTest::planSavedAndAppliedChangesNothing()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;
    bound.ClickScan();
    QVERIFY(bound.AllFinished());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plan.csv"));
    test.files.choice = SaveChoice{path, 0};
    // Two whose addresses differ: the third shares the first one's, as radios of one profile do.
    SelectRows(page, {RowOf(page, kMacs[0]), RowOf(page, kMacs[1])});
    QAction* savePlan = DeviceList(page)->actions().value(4);
    QVERIFY(savePlan && savePlan->text().startsWith(QLatin1String("Save as Address Plan")));
    savePlan->trigger();
    QCOMPARE(test.files.titles.last(), QStringLiteral("Save as Address Plan"));

    test.files.opened = path;
    QStringList states;
    QVERIFY(ClickThroughDialog(
        [&] { DeviceList(page)->actions().value(3)->trigger(); }, page.PlanDialog(), [&] {
            const QStandardItemModel& lines = page.PlanDialog().Lines();
            for (int row = 0; row < lines.rowCount(); ++row)
                states << lines.item(row, 1)->text();
            page.PlanDialog().GetDlgItem<QPushButton>(1)->click();
        }));
    QCOMPARE(test.files.titles.last(), QStringLiteral("Apply Address Plan"));
    QCOMPARE(states, QStringList(2, QStringLiteral("unchanged")));
    QTest::qWait(1500);
    QCOMPARE(sim.Output().count(QStringLiteral("{\"set\"")), 0);
    QVERIFY(bound.AllFinished(0));
    QCOMPARE(test.messages.texts, QStringList());
}

// A plan that gives two devices one address is refused with the line that does, before any
// preview, and nothing is pushed.
void ScanEndToEndTest::planGivingTwoDevicesOneAddressIsRefused()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    BoundPage bound(test.context);
    CTolverinBootloaderToolWebmngDlg& page = *bound.page;
    QTemporaryDir folder;
    QFile plan(folder.filePath(QStringLiteral("plan.csv")));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    plan.write(QStringLiteral("mac,ip,netmask\n%1,10.9.0.1,255.255.0.0\n%2,10.9.0.1,255.255.0.0\n")
                   .arg(kMacs[0], kMacs[1])
                   .toUtf8());
    plan.close();
    test.files.opened = plan.fileName();

    // Not while the page does not scan, as Config.
    DeviceList(page)->actions().value(3)->trigger();
    QCOMPARE(test.messages.texts, QStringList{QStringLiteral("Don't stop scan when configing")});
    bound.ClickScan();
    QVERIFY(bound.AllFinished());
    DeviceList(page)->actions().value(3)->trigger();
    QCOMPARE(test.messages.texts.value(1),
             QStringLiteral("The plan %1, line 3: The IP address 10.9.0.1 is on line 2 already: the two devices "
                            "would conflict.")
                 .arg(plan.fileName()));
    QVERIFY(!page.PlanDialog().isVisible());
    QTest::qWait(1500);
    QCOMPARE(sim.Output().count(QStringLiteral("{\"set\"")), 0);
}

// The user name a scan went out with is the next run's; the password is never kept.
void ScanEndToEndTest::userNameKeptForTheNextRun()
{
    DevSim sim;
    QVERIFY(sim.Start(ThreeDevices()));
    TestContext test;
    {
        BoundPage bound(test.context);
        UserNameEdit(*bound.page)->setText(QStringLiteral("operator"));
        PasswordEdit(*bound.page)->setText(QStringLiteral("never-kept"));
        bound.ClickScan();
        bound.ClickScan();
    }
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    QCOMPARE(UserNameEdit(page)->text(), QStringLiteral("operator"));
    QCOMPARE(PasswordEdit(page)->text(), QString());
    QFile stored(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("halvane"),
                           QStringLiteral("halvane-device-tool"))
                     .fileName());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray kept = stored.readAll();
    QVERIFY(kept.contains("operator"));
    QVERIFY(!kept.contains("never-kept"));
}

QTEST_MAIN(ScanEndToEndTest)
#include "tst_scan_e2e.moc"
