// halvane-demo-driver: goes through the real main window on the demo segment as someone
// trying the demo would, and checks that each device ends as the segment says:
//   - Scan Device with the password the demo names: every radio's row reaches its status
//     ("expect": finish, deny or error; a radio whose push goes "unanswered" first finishes),
//     and the bootloader has no row; the cable to the radios pulled out and plugged in again: the
//     page says that it waits for the link, then that it is back;
//   - Config Wireless for each radio that leaves its push unanswered: the simulator receives
//     the settings and the row ends on "No reply" with its tooltip;
//   - Config Network and Config Wireless for two rows: Config Network asks first whether both
//     are to get the one address, No keeps the dialog open, Yes pushes; the simulator receives
//     both settings;
//   - a double-click on a row: the demo's opener is asked for the device's web page (not on
//     the offscreen platform, which opens no web page);
//   - Recovery Mode, Start: the bootloader, and nothing else, answers and is commanded; Open in
//     Browser on its log line asks the demo's opener for its web service; the cable pulled and
//     plugged in again as on Scan Device;
//   - Help, the link: the demo's opener is asked for the maker's web site.
// With a folder, it saves the three pages, both dialogs, Config Network's question, the Scan
// page with a "No reply" row there, the Recovery log's context menu and both pages waiting for
// the pulled cable's link as PNG files on the way.
//
//   demo/in-segment halvane-demo-driver [FOLDER]
#include "../recovery/RecoveryPageHelpers.h"
#include "../scan/ScanPageHelpers.h"
#include "TestSupport.h"

#include "BuildConfig.h"
#include "api/DeviceSessions.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "help/CHyperLink.h"
#include "platform/AdapterWatch.h"
#include "platform/LinkLauncher.h"
#include "platform/StringTable.h"
#include "widgets/AppContext.h"
#include "widgets/QtMessageBox.h"
#include "widgets/SaveFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

struct Device {
    QString mac;
    QString ip;
    QString expect;
};

QStringList failures;

void Fail(const QString& what)
{
    failures << what;
    std::fprintf(stderr, "demo driver: %s\n", qPrintable(what));
}

QString Env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

std::vector<Device> ReadSegment()
{
    QFile file(Env("HALVANE_DEMO_SEGMENT"));
    Json::Value devices;
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!Json::Reader().parse(text.constData(), text.constData() + text.size(), devices) || !devices.isArray())
        qFatal("no demo segment in HALVANE_DEMO_SEGMENT (run this through demo/in-segment)");
    std::vector<Device> segment;
    for (const Json::Value& device : devices)
        segment.push_back({QString::fromStdString(device["mac"].asString()),
                           QString::fromStdString(device["ip"].asString()),
                           QString::fromStdString(device["expect"].asString())});
    return segment;
}

// The lines of the demo's log: what the simulator printed and what the opener was asked.
QStringList DemoLog()
{
    QFile file(Env("HALVANE_DEMO_LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qsizetype SettingsReceived(const QString& mac)
{
    const QString tail = QStringLiteral("\"mac\":\"%1\"}}").arg(mac);
    qsizetype count = 0;
    for (const QString& line : DemoLog())
        count += line.startsWith(QLatin1String("{\"set\":")) && line.endsWith(tail) ? 1 : 0;
    return count;
}

bool Opened(const QString& url)
{
    return DemoLog().contains(QStringLiteral("{\"open\":\"%1\"}").arg(url));
}

void Save(const QString& folder, QWidget* widget, const QString& name)
{
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path))
        Fail(QStringLiteral("cannot write %1").arg(path));
}

// The radio's cable pulled out of the PC's adapter while `page` runs, and plugged in again:
// the page says on a line of its own that it waits, with no box, and then that the link is
// back. Shown as `name` while it waits.
void PullCable(CTolverinBootloaderToolDlg& window, const QWidget& page, const QString& folder, const QString& name)
{
    const UiLanguage language = languageFromEnvironment();
    const QString adapter = Env("HALVANE_PC_IF");
    const auto shown = [&page](const QString& text) {
        const QList<QLabel*> labels = page.findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&text](const QLabel* label) { return label->isVisible() && label->text() == text; });
    };
    const QString device = Env("HALVANE_DEV_IF");
    if (!ChangeNetwork(QStringLiteral("link %1 down").arg(device)))
        Fail(QStringLiteral("the cable could not be pulled"));
    const QString waiting = AdapterStateText(AdapterWatch::State::NoLink, adapter, {}, language);
    if (!QTest::qWaitFor([&] { return shown(waiting); }, 5000))
        Fail(QStringLiteral("%1: the page does not say \"%2\"").arg(name, waiting));
    Save(folder, &window, name);
    if (!ChangeNetwork(QStringLiteral("link %1 up").arg(device)))
        Fail(QStringLiteral("the cable could not be plugged in again"));
    const QString back = AdapterStateText(AdapterWatch::State::Ready, adapter, {}, language);
    if (!QTest::qWaitFor([&] { return shown(back); }, 5000))
        Fail(QStringLiteral("%1: the page does not say \"%2\"").arg(name, back));
}

// The status text the list shows for a device that ends as `expect` says; before any push, a
// radio that leaves it unanswered has finished its scan like the others.
QString StatusText(const QString& expect, bool pushed)
{
    static const std::map<QString, int> ids = {{QStringLiteral("finish"), 2117},
                                               {QStringLiteral("deny"), 2116},
                                               {QStringLiteral("error"), 2118},
                                               {QStringLiteral("unanswered"), 2280}};
    const QString shown = expect == QLatin1String("unanswered") && !pushed ? QStringLiteral("finish") : expect;
    const auto found = ids.find(shown);
    return found == ids.end() ? QString() : LoadString(found->second, languageFromEnvironment());
}

// Questions in a real box, as the window asks them, so that the driver can see and answer
// them; every other message is only recorded, for the driver to report.
class DemoMessages : public MessageRecorder {
public:
    explicit DemoMessages(UiLanguage language)
        : boxes(DialogTemplate::Load(102, language).caption, language)
    {
    }
    bool Ask(const QString& text) override
    {
        questions << text;
        return boxes.Ask(text);
    }

private:
    QtMessageBoxes boxes;
};

// Once a question box is up, `step` runs with it; the box is answered No if `step` leaves it
// open, so that the driver cannot hang on it.
void OnQuestion(const std::function<void(QMessageBox&)>& step, int triesLeft = 100)
{
    QTimer::singleShot(20, [step, triesLeft] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                step(*box);
                if (box->isVisible())
                    box->button(QMessageBox::No)->click();
                return;
            }
        }
        if (triesLeft > 0)
            OnQuestion(step, triesLeft - 1);
    });
}

void ScanAndConfig(CTolverinBootloaderToolDlg& window, const std::vector<Device>& segment, const QString& folder,
                   const MessageRecorder& messages)
{
    CTolverinBootloaderToolWebmngDlg& page = window.ScanPage();
    PasswordEdit(page)->setText(Env("HALVANE_DEMO_PASSWORD"));
    ScanButton(page)->click();

    std::vector<const Device*> listed;
    std::vector<const Device*> unanswered;
    const Device* bootloader = nullptr;
    for (const Device& device : segment) {
        if (device.expect == QLatin1String("recovery"))
            bootloader = &device;
        else
            listed.push_back(&device);
        if (device.expect == QLatin1String("unanswered"))
            unanswered.push_back(&device);
    }
    const auto allEnded = [&](bool pushed) {
        return DeviceList(page)->model()->rowCount() == int(listed.size())
               && std::all_of(listed.begin(), listed.end(), [&](const Device* device) {
                      const int row = RowOf(page, device->mac);
                      return row >= 0 && Cell(page, row, 5) == StatusText(device->expect, pushed);
                  });
    };
    const auto waitForRows = [&](bool pushed, int milliseconds) {
        if (QTest::qWaitFor([&] { return allEnded(pushed); }, milliseconds))
            return;
        Fail(QStringLiteral("%1 rows for %2 radios").arg(DeviceList(page)->model()->rowCount()).arg(listed.size()));
        for (const Device* device : listed) {
            const int row = RowOf(page, device->mac);
            const QString shown = row < 0 ? QStringLiteral("no row") : Cell(page, row, 5);
            if (shown != StatusText(device->expect, pushed))
                Fail(QStringLiteral("%1 shows \"%2\", not \"%3\"")
                         .arg(device->mac, shown, StatusText(device->expect, pushed)));
        }
    };
    waitForRows(false, 20000);
    if (bootloader && RowOf(page, bootloader->mac) >= 0)
        Fail(QStringLiteral("the bootloader %1 has a row on the Scan page").arg(bootloader->mac));
    Save(folder, &window, QStringLiteral("scan"));
    PullCable(window, page, folder, QStringLiteral("scan-waiting"));

    // The radios that leave their push unanswered get theirs first, each alone: their rows
    // wait for the reply while the others are configured.
    for (const Device* device : unanswered) {
        DeviceList(page)->clearSelection();
        SelectRows(page, {RowOf(page, device->mac)});
        if (!ClickThroughDialog(ConfigWirelessButton(page), page.WirelessDialog(),
                                [&] { page.WirelessDialog().GetDlgItem<QPushButton>(1)->click(); }))
            Fail(QStringLiteral("config-wireless did not open for %1").arg(device->mac));
        if (!QTest::qWaitFor([&] { return SettingsReceived(device->mac) == 1; }, 5000))
            Fail(QStringLiteral("%1 received %2 settings texts, not 1")
                     .arg(device->mac)
                     .arg(SettingsReceived(device->mac)));
    }

    // The first two radios that finish get both settings texts.
    std::vector<const Device*> chosen;
    for (const Device* device : listed) {
        if (device->expect == QLatin1String("finish") && chosen.size() < 2)
            chosen.push_back(device);
    }
    if (chosen.size() < 2) {
        Fail(QStringLiteral("the segment has fewer than two radios that finish"));
        return;
    }
    const auto configure = [&](QPushButton* button, TemplateDialog& dialog, const QString& name, qsizetype received) {
        DeviceList(page)->clearSelection();
        SelectRows(page, {RowOf(page, chosen[0]->mac), RowOf(page, chosen[1]->mac)});
        const qsizetype asked = messages.questions.size();
        const bool shown = ClickThroughDialog(button, dialog, [&] {
            Save(folder, &dialog, name);
            if (&dialog == &page.NetworkDialog()) {
                // Both rows would get the one address: No first, which keeps the dialog open.
                OnQuestion([folder, name](QMessageBox& box) {
                    Save(folder, &box, name + QStringLiteral("-question"));
                    box.button(QMessageBox::No)->click();
                });
                dialog.GetDlgItem<QPushButton>(1)->click();
                if (messages.questions.size() != asked + 1)
                    Fail(QStringLiteral("%1 asked no question for two rows").arg(name));
                if (!dialog.isVisible())
                    Fail(QStringLiteral("%1 closed on No").arg(name));
                OnQuestion([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
            }
            dialog.GetDlgItem<QPushButton>(1)->click();
        });
        if (!shown)
            Fail(QStringLiteral("%1 did not open").arg(name));
        for (const Device* device : chosen) {
            if (!QTest::qWaitFor([&] { return SettingsReceived(device->mac) == received; }, 5000))
                Fail(QStringLiteral("%1 received %2 settings texts, not %3")
                         .arg(device->mac)
                         .arg(SettingsReceived(device->mac))
                         .arg(received));
            // A session asked to start again before it has logged out would read the reply
            // to its last request as the first one of the new session.
            const devInfo& session = page.Service().Sessions().Devices().at(*MacAddress::Parse(device->mac));
            if (!QTest::qWaitFor([&] { return session.state == SessionState::Done && !session.awaitingReply; }, 5000))
                Fail(QStringLiteral("the session of %1 did not end after the settings").arg(device->mac));
        }
    };
    configure(ConfigNetworkButton(page), page.NetworkDialog(), QStringLiteral("config-network"), 1);
    configure(ConfigWirelessButton(page), page.WirelessDialog(), QStringLiteral("config-wireless"), 2);
    if (messages.questions.size() != 2)
        Fail(QStringLiteral("%1 questions asked, not Config Network's two").arg(messages.questions.size()));

    // An unanswered push shows once the tool has waited its time for the reply, and checked.
    waitForRows(true, int(std::chrono::milliseconds(kReplyTimeout).count()) + 8000);
    for (const Device* device : unanswered) {
        const QModelIndex status = DeviceList(page)->model()->index(RowOf(page, device->mac), 5);
        if (status.data(Qt::ToolTipRole).toString().isEmpty())
            Fail(QStringLiteral("the \"No reply\" of %1 has no tooltip").arg(device->mac));
    }
    if (!unanswered.empty()) {
        DeviceList(page)->clearSelection();
        DeviceList(page)->scrollTo(DeviceList(page)->model()->index(RowOf(page, unanswered.front()->mac), 0));
        Save(folder, &window, QStringLiteral("no-reply"));
    }

    // The list sorted by Wireless Link, strongest signal first, and narrowed by the find bar.
    {
        QTableView* list = DeviceList(page);
        list->clearSelection();
        list->sortByColumn(9, Qt::DescendingOrder);
        list->actions()[2]->trigger();
        auto* find = page.findChild<QLineEdit*>(QStringLiteral("findText"));
        find->setText(QStringLiteral("halvane"));
        if (list->model()->rowCount() == 0)
            Fail(QStringLiteral("the find bar left no row for \"halvane\""));
        list->scrollToTop();
        // The bar lays its count out once the event loop turns.
        QTest::qWait(200);
        Save(folder, &window, QStringLiteral("sorted-find"));
        QTest::keyClick(find, Qt::Key_Escape);
        list->sortByColumn(-1, Qt::AscendingOrder);
    }

    // The web page of the first chosen radio. Qt's offscreen platform opens no page at all;
    // the others hand it to the desktop's opener, which the demo has replaced.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QTableView* list = DeviceList(page);
    const QModelIndex index = list->model()->index(RowOf(page, chosen[0]->mac), 1);
    list->scrollTo(index);
    const QPoint cell = list->visualRect(index).center();
    // What a real double-click delivers: press, release, double-click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell);
    const QString url = QStringLiteral("http://") + chosen[0]->ip;
    if (!QTest::qWaitFor([&] { return Opened(url); }, 5000))
        Fail(QStringLiteral("the double-click did not reach the demo's opener with %1").arg(url));
}

// The log's context menu on the bootloader's web service line: Open in Browser reaches the
// demo's opener with its address. The window is saved with the menu over it.
void OpenFromLog(CTolverinBootloaderToolDlg& window, CTolverinBootloaderToolBasicDlg& page,
                 const std::vector<Device>& segment, const QString& folder)
{
    const auto bootloader = std::find_if(segment.begin(), segment.end(), [](const Device& device) {
        return device.expect == QLatin1String("recovery");
    });
    if (bootloader == segment.end())
        return;
    auto* list = page.GetDlgItem<QListWidget>(1007);
    const QList<QListWidgetItem*> lines = list->findItems(WebLine(bootloader->ip), Qt::MatchExactly);
    if (lines.isEmpty())
        Fail(QStringLiteral("no line names the web service at %1").arg(bootloader->ip));
    const QPoint at = list->visualItemRect(lines.first()).center();
    // A right-click selects the line, then asks for the menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
            Fail(QStringLiteral("the log's context menu did not open"));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        (void)QTest::qWaitForWindowExposed(menu);
        QAction* open = menu->actions().value(0);
        if (!open || !open->isVisible() || open->text() != LoadString(2300, languageFromEnvironment()))
            Fail(QStringLiteral("the log's context menu has no Open in Browser"));
        menu->setActiveAction(open);
        if (!folder.isEmpty()) {
            // The menu is a window of its own: painted over the main window where it stands.
            QPixmap shot = window.grab();
            QPainter painter(&shot);
            painter.drawPixmap(window.mapFromGlobal(menu->mapToGlobal(QPoint())), menu->grab());
            painter.end();
            const QString path = QDir(folder).filePath(QStringLiteral("recovery-open.png"));
            if (!shot.save(path))
                Fail(QStringLiteral("cannot write %1").arg(path));
        }
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &request);
    if (!chosen)
        Fail(QStringLiteral("Open in Browser was not chosen"));
    // Qt's offscreen platform opens no page at all.
    const QString url = QStringLiteral("http://") + bootloader->ip;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")
        && !QTest::qWaitFor([&] { return Opened(url); }, 5000))
        Fail(QStringLiteral("Open in Browser did not reach the demo's opener with %1").arg(url));
}

void Recover(CTolverinBootloaderToolDlg& window, const std::vector<Device>& segment, const QString& folder)
{
    window.Tabs()->setCurrentIndex(1);
    CTolverinBootloaderToolBasicDlg& page = window.RecoveryPage();
    StartButton(page)->click();
    const QString found = QStringLiteral("发现设备：");
    for (const Device& device : segment) {
        if (device.expect != QLatin1String("recovery"))
            continue;
        if (!QTest::qWaitFor([&] { return LogLines(page).contains(WebLine(device.ip)); }, 5000)
            || !LogLines(page).contains(found + device.mac))
            Fail(QStringLiteral("the bootloader %1 at %2 was not found and commanded").arg(device.mac, device.ip));
    }
    Save(folder, &window, QStringLiteral("recovery"));
    OpenFromLog(window, page, segment, folder);
    // A second round of calls, which the running radios must leave unanswered too.
    QTest::qWait(600);
    for (const Device& device : segment) {
        if (device.expect != QLatin1String("recovery") && LogLines(page).contains(found + device.mac))
            Fail(QStringLiteral("the running radio %1 answered Recovery Mode").arg(device.mac));
    }
    PullCable(window, page, folder, QStringLiteral("recovery-waiting"));
    StartButton(page)->click();
}

void Help(CTolverinBootloaderToolDlg& window, const QString& folder)
{
    window.Tabs()->setCurrentIndex(2);
    Save(folder, &window, QStringLiteral("help"));
    auto* link = window.HelpPage().GetDlgItem<CHyperLink>(1016);
    QTest::mouseClick(link, Qt::LeftButton);
    const QString url = QString::fromUtf8(kMakerWebsite);
    if (!QTest::qWaitFor([&] { return Opened(url); }, 5000))
        Fail(QStringLiteral("the Help page's link did not reach the demo's opener with %1").arg(url));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!InPrivateNetns()) {
        std::fprintf(stderr, "usage: demo/in-segment halvane-demo-driver [FOLDER]\n");
        return 2;
    }
    const std::vector<Device> segment = ReadSegment();
    DemoMessages messages(languageFromEnvironment());
    StderrDiagnostics diagnostics;
    // The links go out as the tool sends them, to the demo's own opener.
    DesktopLinkLauncher links;
    DialogSaveFileAsker saveFiles;
    const AppContext context{languageFromEnvironment(), messages, diagnostics, links, saveFiles};

    SystemAdapterSource adapters(diagnostics);
    CTolverinBootloaderToolDlg window(adapters, context);
    if (!window.Initialise())
        qFatal("the main window did not come up");
    window.show();
    QComboBox* combo = window.AdapterCombo();
    combo->setCurrentIndex(combo->findText(PcAddress() + QStringLiteral(" / "), Qt::MatchStartsWith));
    if (combo->currentIndex() < 0)
        Fail(QStringLiteral("no adapter with the address %1 in the list").arg(PcAddress()));

    ScanAndConfig(window, segment, folder, messages);
    Recover(window, segment, folder);
    Help(window, folder);
    window.close();

    for (const QString& text : messages.texts)
        Fail(QStringLiteral("message box: %1").arg(text));
    std::fprintf(stderr, "demo driver: %s\n", failures.isEmpty() ? "every device ended as the segment says" : "FAILED");
    return failures.isEmpty() ? 0 : 1;
}
