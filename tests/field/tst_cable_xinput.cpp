// A radio cabled straight to the PC and power-cycled while a page runs, in the window as a
// user drives it: the adapter picked, the password typed and Start or Scan pressed with the
// pointer and the keys through the X server (xdotool under tests/with-xvfb). The radio's end
// of the cable goes down with its power, the PC's address maybe with it, and its bootloader
// answers only for a short while after the power comes back.
#include "../recovery/RecoveryPageHelpers.h"
#include "../scan/ScanPageHelpers.h"
#include "TestSupport.h"
#include "XInput.h"

#include "app/CTolverinBootloaderToolDlg.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const QString kEntry = QStringLiteral("10.213.0.1 / vpc (veth)");
const QString kBootloader = QStringLiteral("00:1a:2b:3c:4d:01");
const QString kDevice = QStringLiteral("00:11:22:00:00:01");

// The page's line on its adapter's link, as it is shown and as a screen reader reads it; empty
// when it is hidden or the two differ.
QString LinkState(const QWidget& page)
{
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->text().contains(QLatin1String(" vpc")))
            continue;
        const QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        const bool heard = read && read->text(QAccessible::Name) == label->text();
        return label->isVisible() && heard ? label->text() : QString();
    }
    return {};
}

bool IsProbe(const QByteArray& datagram)
{
    return datagram.size() == 26;
}

} // namespace

constexpr int kBootWindowMs = 2000;

QByteArray OperState()
{
    QFile file(QStringLiteral("/sys/class/net/vpc/operstate"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

class CableXInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        REQUIRE_PRIVATE_NETNS();
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X server (tests/with-xvfb)");
        QVERIFY2(xdotool({QStringLiteral("getmouselocation")}), "xdotool does not reach the X server");
        // The namespace, and with it the radio's link, was made a moment ago: a radio whose
        // carrier comes up after its simulator started counts as just powered up. Each case's
        // radio has to have run past its boot window before the page starts.
        QTRY_COMPARE(OperState(), QByteArray("up"));
        QTest::qWait(kBootWindowMs + 500);
    }

    // Each case starts as a first run: the adapter a case picked is not picked again at the
    // next window's start.
    void init()
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("halvane"),
                  QStringLiteral("halvane-device-tool"))
            .clear();
    }

    void powerCycleWhileRunning_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<bool>("addressGoes");
        QTest::newRow("recovery, power-cycled") << true << false;
        QTest::newRow("recovery, power-cycled, the address gone meanwhile") << true << true;
        QTest::newRow("scan, power-cycled") << false << false;
        QTest::newRow("scan, power-cycled, the address gone meanwhile") << false << true;
    }

    // Start (or Scan), the radio's power cut for six seconds, then back: the page said it was
    // waiting and that the link is back, to the eye and to a screen reader, no box came up,
    // and what it had stays; Recovery catches the bootloader that answers after the power came
    // back, and the scan's probes reach the device again.
    void powerCycleWhileRunning()
    {
        QFETCH(bool, recovery);
        QFETCH(bool, addressGoes);
        Json::Value device;
        device["mac"] = (recovery ? kBootloader : kDevice).toStdString();
        device["ip"] = recovery ? "10.213.0.30" : "10.213.0.21";
        device["netmask"] = "255.255.255.0";
        if (recovery) {
            device["bootWindowMs"] = kBootWindowMs;
        } else {
            device["password"] = "s3cret";
            device["profile"] = std::string(HALVANE_TEST_DATA "/api-profile-master.json");
        }
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({device})));
        TestContext test;
        SystemAdapterSource adapters(test.diagnostics);
        CTolverinBootloaderToolDlg window(adapters, test.context);
        CTolverinBootloaderToolBasicDlg& recoveryPage = window.RecoveryPage();
        CTolverinBootloaderToolWebmngDlg& scanPage = window.ScanPage();
        QWidget& page = recovery ? static_cast<QWidget&>(recoveryPage) : static_cast<QWidget&>(scanPage);
        // The link goes first; the address going after it changes nothing said.
        const QString waiting = QStringLiteral("No link on vpc — waiting");
        QVERIFY(whileActive(window, [&] {
            pick(window.AdapterCombo(), kEntry);
            QTabBar* tabs = window.Tabs()->tabBar();
            QVERIFY(click(tabs, tabs->tabRect(recovery ? 1 : 0).center()));
            QTRY_VERIFY(page.isVisible());
            if (recovery) {
                QVERIFY(click(StartButton(recoveryPage)));
                QTRY_COMPARE(StartButton(recoveryPage)->text(), QStringLiteral("Stop"));
                // The radio has run for a while: its bootloader keeps quiet.
                QTest::qWait(1500);
                QVERIFY(!LogLines(recoveryPage).contains(QStringLiteral("发现设备：") + kBootloader));
            } else {
                QVERIFY(click(PasswordEdit(scanPage)));
                QVERIFY(type(QStringLiteral("s3cret")));
                QTRY_COMPARE(PasswordEdit(scanPage)->text(), QStringLiteral("s3cret"));
                QVERIFY(click(ScanButton(scanPage)));
                QTRY_COMPARE_WITH_TIMEOUT(Cell(scanPage, std::max(0, RowOf(scanPage, kDevice)), 5),
                                          QStringLiteral("Finish"), 10000);
            }
            QVERIFY(ChangeNetwork(QStringLiteral("link vdev down")));
            if (addressGoes)
                QVERIFY(ChangeNetwork(QStringLiteral("addr del 10.213.0.1/24 vpc")));
            QTRY_COMPARE(LinkState(page), waiting);
            QTest::qWait(6000);
            QCOMPARE(LinkState(page), waiting);
            if (addressGoes)
                QVERIFY(ChangeNetwork(QStringLiteral("addr add 10.213.0.1/24 vpc")));
            const QList<QByteArray> before = sim.Received();
            const int probesBefore = int(std::count_if(before.begin(), before.end(), IsProbe));
            QVERIFY(ChangeNetwork(QStringLiteral("link vdev up")));
            QTRY_COMPARE(LinkState(page), QStringLiteral("Link up again on vpc"));
            if (recovery) {
                QTRY_VERIFY_WITH_TIMEOUT(LogLines(recoveryPage).contains(WebLine(QStringLiteral("10.213.0.30"))), 3000);
                const QStringList lines = LogLines(recoveryPage);
                QCOMPARE(lines.count(QStringLiteral("发现设备：") + kBootloader), 1);
                QCOMPARE(lines.count(waiting), 1);
                QCOMPARE(lines.count(QStringLiteral("Link up again on vpc")), 1);
                QCOMPARE(lines.count(QStringLiteral("Service started")), 1);
                QCOMPARE(StartButton(recoveryPage)->text(), QStringLiteral("Stop"));
            } else {
                QVERIFY(sim.WaitForReceived(IsProbe, probesBefore + 1, 3000));
                QCOMPARE(DeviceList(scanPage)->model()->rowCount(), 1);
                QCOMPARE(Cell(scanPage, 0, 5), QStringLiteral("Finish"));
                QCOMPARE(ScanButton(scanPage)->text(), QStringLiteral("Stop"));
            }
            QCOMPARE(test.messages.texts, QStringList());
        }));
        ChangeNetwork(QStringLiteral("link vdev up"));
        ChangeNetwork(QStringLiteral("addr add 10.213.0.1/24 vpc"));
    }
};

QTEST_MAIN(CableXInputTest)
#include "tst_cable_xinput.moc"
