// An address plan rolled out from the window as a user rolls it out: the list's context menu,
// the file dialog, the preview and OK, all with the pointer and the keys through the X server
// (xdotool under tests/with-xvfb), against simulated radios that restart on new settings.
#include "../scan/ScanPageHelpers.h"
#include "TestSupport.h"
#include "XInput.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/UserSettings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString kEntry = QStringLiteral("10.213.0.1 / vpc (veth)");
const QStringList kFound = {QStringLiteral("00:11:22:00:00:01"), QStringLiteral("00:11:22:00:00:02"),
                            QStringLiteral("00:11:22:00:00:03")};

Json::Value Radio(const QString& mac, int host)
{
    Json::Value radio;
    radio["mac"] = mac.toStdString();
    radio["ip"] = QStringLiteral("10.213.0.%1").arg(host).toStdString();
    radio["netmask"] = "255.255.255.0";
    radio["password"] = "s3cret";
    radio["profile"] = std::string(HALVANE_TEST_DATA "/api-profile-master.json");
    radio["restartAfterSet"] = 1;
    return radio;
}

// Right-clicks the list and clicks the menu's entry that begins with `text`. The menu runs
// its own event loop, which the click on the entry is made from.
bool chooseFromMenu(QTableView* list, const QString& text)
{
    bool clicked = false;
    QTimer menuUp;
    menuUp.setInterval(50);
    QObject::connect(&menuUp, &QTimer::timeout, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        menuUp.stop();
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(text) && action->isEnabled())
                entry = action;
        }
        clicked = entry && QTest::qWaitForWindowExposed(menu) && click(menu, menu->actionGeometry(entry).center());
        if (!clicked)
            menu->close();
    });
    menuUp.start();
    const QPoint at = list->viewport()->mapToGlobal(QPoint(40, 10));
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("3")})
           && QTest::qWaitFor([&] { return !menuUp.isActive(); }, 5000) && clicked;
}

// Types `path` into the file dialog's name field and presses Return, as a user picks a file
// whose path they know; false, said on the test's output, where a step failed.
bool ChooseFile(QFileDialog& dialog, const QString& path)
{
    if (dialog.windowTitle() != QLatin1String("Apply Address Plan")) {
        qWarning() << "the file dialog's title is" << dialog.windowTitle();
        return false;
    }
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!QTest::qWaitForWindowActive(&dialog) || !name || !click(name)
        || !QTest::qWaitFor([&] { return QApplication::focusWidget() == name; })) {
        qWarning() << "the file dialog's name field took no focus:" << name << QApplication::focusWidget();
        return false;
    }
    return type(path) && keys({QStringLiteral("Return")});
}

} // namespace

class RolloutXInputTest : public QObject {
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

    // Three radios found and one absent: the preview shows four lines, one not found; after OK
    // each found radio reads "Applied" with its planned address, and applied its line once.
    // Save as Address Plan then opens where the plan was opened from.
    void planRolledOutFromTheList()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString planPath = folder.filePath(QStringLiteral("rollout.csv"));
        QFile planFile(planPath);
        QVERIFY(planFile.open(QIODevice::WriteOnly));
        planFile.write("mac,ip,netmask\n"
                       "00:11:22:00:00:01,10.9.0.1,255.255.0.0\n"
                       "00:11:22:00:00:02,10.9.0.2,255.255.0.0\n"
                       "00:11:22:00:00:03,10.9.0.3,255.255.0.0\n"
                       "00:11:22:00:00:09,10.9.0.9,255.255.0.0\n");
        planFile.close();

        DevSim sim;
        QVERIFY(sim.Start(JsonArray({Radio(kFound[0], 21), Radio(kFound[1], 22), Radio(kFound[2], 23)})));
        TestContext test;
        DialogFileAsker fileDialogs;
        const AppContext context{test.context.language, test.messages, test.diagnostics, test.links, fileDialogs};
        SystemAdapterSource adapters(test.diagnostics);
        CTolverinBootloaderToolDlg window(adapters, context);
        CTolverinBootloaderToolWebmngDlg& page = window.ScanPage();
        QStringList previewed;
        bool previewClosed = false;
        QVERIFY(whileActive(window, [&] {
            pick(window.AdapterCombo(), kEntry);
            QVERIFY(click(PasswordEdit(page)));
            QVERIFY(type(QStringLiteral("s3cret")));
            QTRY_COMPARE(PasswordEdit(page)->text(), QStringLiteral("s3cret"));
            QVERIFY(click(ScanButton(page)));
            QTRY_VERIFY_WITH_TIMEOUT(std::all_of(kFound.begin(), kFound.end(),
                                                 [&](const QString& mac) {
                                                     return RowOf(page, mac) >= 0
                                                            && Cell(page, RowOf(page, mac), 5) == QLatin1String("Finish");
                                                 }),
                                     10000);

            // The file dialog, then the preview, each as it comes up inside the one before. A
            // step that fails closes its dialog, so that the case ends rather than hangs.
            bool typed = false;
            QTimer steps;
            steps.setInterval(50);
            QObject::connect(&steps, &QTimer::timeout, &page, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !typed) {
                    typed = true;
                    steps.stop();
                    if (!ChooseFile(*dialog, planPath))
                        dialog->reject();
                    steps.start();
                } else if (modal == &page.PlanDialog() && previewed.isEmpty()) {
                    steps.stop();
                    const QStandardItemModel& lines = page.PlanDialog().Lines();
                    for (int row = 0; row < lines.rowCount(); ++row)
                        previewed << lines.item(row, 0)->text() + QLatin1Char(' ') + lines.item(row, 1)->text()
                                         + QLatin1Char(' ') + lines.item(row, 2)->text();
                    if (!click(page.PlanDialog().GetDlgItem<QPushButton>(1))
                        || !QTest::qWaitFor([&] { return !page.PlanDialog().isVisible(); }))
                        page.PlanDialog().reject();
                    previewClosed = true;
                }
            });
            steps.start();
            QVERIFY(chooseFromMenu(DeviceList(page), QStringLiteral("Apply Address Plan")));
            QTRY_VERIFY_WITH_TIMEOUT(previewClosed, 10000);
            steps.stop();

            // Read back once settled: a second of restart, five of settling, the probes' rhythm.
            QTRY_VERIFY_WITH_TIMEOUT(std::all_of(kFound.begin(), kFound.end(),
                                                 [&](const QString& mac) {
                                                     return Cell(page, RowOf(page, mac), 5) == QLatin1String("Applied");
                                                 }),
                                     20000);
            for (int i = 0; i < kFound.size(); ++i)
                QCOMPARE(Cell(page, RowOf(page, kFound[i]), 1).trimmed(), QStringLiteral("10.9.0.%1").arg(i + 1));
            QCOMPARE(RowOf(page, QStringLiteral("00:11:22:00:00:09")), -1);

            // The plan's folder is where a plan is saved next.
            QString savedIn;
            QTimer saveDialog;
            saveDialog.setInterval(50);
            QObject::connect(&saveDialog, &QTimer::timeout, &page, [&] {
                if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    saveDialog.stop();
                    savedIn = dialog->directory().absolutePath();
                    // Esc reaches the dialog once a click has given it the focus.
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    if (!name || !click(name) || !keys({QStringLiteral("Escape")})
                        || !QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000))
                        dialog->reject();
                }
            });
            saveDialog.start();
            DeviceList(page)->clearSelection();
            QVERIFY(chooseFromMenu(DeviceList(page), QStringLiteral("Save as Address Plan")));
            QTRY_VERIFY(!savedIn.isEmpty());
            QCOMPARE(savedIn, QFileInfo(planPath).absolutePath());
            QCOMPARE(test.messages.texts, QStringList());
        }));
        // The radios' status lists their bridge's address first.
        QCOMPARE(previewed, (QStringList{QStringLiteral("00:11:22:00:00:01 in the list 192.168.1.20 → 10.9.0.1"),
                                         QStringLiteral("00:11:22:00:00:02 in the list 192.168.1.20 → 10.9.0.2"),
                                         QStringLiteral("00:11:22:00:00:03 in the list 192.168.1.20 → 10.9.0.3"),
                                         QStringLiteral("00:11:22:00:00:09 not found 10.9.0.9")}));
        // The simulator's account may trail its answers.
        QTRY_COMPARE(sim.Output().count(QStringLiteral("{\"applied\"")), 3);
        QCOMPARE(sim.Output().count(QStringLiteral("\"count\":2")), 0);
    }
};

QTEST_MAIN(RolloutXInputTest)
#include "tst_rollout_xinput.moc"
