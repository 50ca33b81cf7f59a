// Settings pushed from the window as a user pushes them: the adapter picked, the password
// typed, Scan, a row clicked, Config Network, an address pasted and OK, all with the pointer
// and the keys through the X server (xdotool under tests/with-xvfb). One radio takes its new
// address, in another subnet than the PC's, and restarts its network; the other answers but
// keeps its address. The rows end on what each radio was read back as.
#include "../scan/ScanPageHelpers.h"
#include "TestSupport.h"
#include "XInput.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString kEntry = QStringLiteral("10.213.0.1 / vpc (veth)");
const QString kTaking = QStringLiteral("00:11:22:00:00:01");
const QString kKeeping = QStringLiteral("00:11:22:00:00:02");

// Clicks `button` with the pointer; once `dialog` has come up and is active, `step` runs in
// it. A dialog that `step` leaves open is cancelled, so that no case hangs on it.
bool clickThroughDialog(QPushButton* button, TemplateDialog& dialog, const std::function<void()>& step)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible())
            return;
        poll.stop();
        ran = QTest::qWaitForWindowActive(&dialog);
        if (ran)
            step();
        if (dialog.isVisible())
            dialog.reject();
    });
    poll.start();
    return click(button) && QTest::qWaitFor([&] { return !poll.isActive(); }, 5000) && ran;
}

Json::Value Radio(const QString& mac, const char* ip)
{
    Json::Value radio;
    radio["mac"] = mac.toStdString();
    radio["ip"] = ip;
    radio["netmask"] = "255.255.255.0";
    radio["password"] = "s3cret";
    radio["profile"] = std::string(HALVANE_TEST_DATA "/api-profile-master.json");
    radio["restartAfterSet"] = 1;
    return radio;
}

} // namespace

class PushXInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        REQUIRE_PRIVATE_NETNS();
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X server (tests/with-xvfb)");
        QVERIFY2(xdotool({QStringLiteral("getmouselocation")}), "xdotool does not reach the X server");
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("halvane"),
                  QStringLiteral("halvane-device-tool"))
            .clear();
    }

    // Each radio gets its own address from Config Network; the one that takes it reads
    // "Applied" with it, the one that keeps its old one "Not applied", which its tooltip
    // explains; each heard its settings once.
    void eachRowReadsWhatItsRadioDid()
    {
        Json::Value keeping = Radio(kKeeping, "10.213.0.22");
        keeping["ignore"].append("ip");
        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Radio(kTaking, "10.213.0.21"), keeping})));
        TestContext test;
        SystemAdapterSource adapters(test.diagnostics);
        CTolverinBootloaderToolDlg window(adapters, test.context);
        CTolverinBootloaderToolWebmngDlg& page = window.ScanPage();
        QVERIFY(whileActive(window, [&] {
            pick(window.AdapterCombo(), kEntry);
            QVERIFY(click(PasswordEdit(page)));
            QVERIFY(type(QStringLiteral("s3cret")));
            QTRY_COMPARE(PasswordEdit(page)->text(), QStringLiteral("s3cret"));
            QVERIFY(click(ScanButton(page)));
            QTRY_VERIFY_WITH_TIMEOUT(RowOf(page, kTaking) >= 0 && RowOf(page, kKeeping) >= 0
                                         && Cell(page, RowOf(page, kTaking), 5) == QLatin1String("Finish")
                                         && Cell(page, RowOf(page, kKeeping), 5) == QLatin1String("Finish"),
                                     10000);

            for (const auto& [mac, address] : {std::pair(kTaking, QStringLiteral("10.9.0.51")),
                                               std::pair(kKeeping, QStringLiteral("10.9.0.52"))}) {
                QTableView* list = DeviceList(page);
                QVERIFY(click(list->viewport(), list->visualRect(list->model()->index(RowOf(page, mac), 1)).center()));
                QTRY_COMPARE(list->selectionModel()->selectedRows().value(0).data().toString(), mac);
                QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
                TemplateDialog& dialog = page.NetworkDialog();
                QVERIFY(clickThroughDialog(ConfigNetworkButton(page), dialog, [&] {
                    auto* field = dialog.GetDlgItem<IpAddressEdit>(1026);
                    QLineEdit* first = field->findChildren<QLineEdit*>().at(0);
                    QVERIFY(click(first));
                    QTRY_COMPARE(QApplication::focusWidget(), first);
                    QGuiApplication::clipboard()->setText(address);
                    QVERIFY(keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")}));
                    QTRY_COMPARE(field->text(), address);
                    QVERIFY(click(dialog.GetDlgItem<QPushButton>(1)));
                    QTRY_VERIFY(!dialog.isVisible());
                }));
            }

            // Read back once settled and heard again: a second or so of restart, five of
            // settling, and the probes' two-second rhythm.
            const auto status = [&](const QString& mac) { return Cell(page, RowOf(page, mac), 5); };
            QTRY_VERIFY_WITH_TIMEOUT(status(kTaking) == QLatin1String("Applied")
                                         && status(kKeeping) == QLatin1String("Not applied"),
                                     20000);
            QCOMPARE(Cell(page, RowOf(page, kTaking), 1).trimmed(), QStringLiteral("10.9.0.51"));
            QCOMPARE(Cell(page, RowOf(page, kKeeping), 1).trimmed(), QStringLiteral("192.168.1.20"));
            const QAbstractItemModel* model = DeviceList(page)->model();
            QCOMPARE(model->data(model->index(RowOf(page, kKeeping), 5), Qt::ToolTipRole).toString(),
                     QStringLiteral("The device did not take the settings pushed: ip: pushed 10.9.0.52, read "
                                    "192.168.1.20."));
            QCOMPARE(test.messages.texts, QStringList());
        }));
        // The simulator's account may trail its answers.
        QTRY_COMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 2);
        QCOMPARE(sim.Output().count(QStringLiteral("\"count\":2")), 0);
    }
};

QTEST_MAIN(PushXInputTest)
#include "tst_push_xinput.moc"
