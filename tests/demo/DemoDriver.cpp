// halvane-demo-driver: goes through the real main window on the demo segment as someone
// trying the demo would, and checks that each device ends as the segment says:
//   - Scan Device with the password the demo names: every radio's row reaches its status
//     ("expect": finish, deny or error; a radio "applied after a restart" first finishes),
//     and the bootloader has no row; the cable to the radios pulled out and plugged in again: the
//     page says that it waits for the link, then that it is back;
//   - Config Wireless with a transmit power for each radio that restarts its network on new
//     settings, alone: the simulator receives the settings once, never again; the row reads
//     "Running", then "No reply" with its tooltip once the settle time is over and no probe
//     has heard the radio since its push, then, once it answers probes again after its
//     silence and has been read back, "Applied" with the power read;
//   - Config Network and Config Wireless with a transmit power for two rows: Config Network
//     asks first whether both are to get the one address, No keeps the dialog open, Yes pushes;
//     the simulator receives each settings text once; each push reads "Running", then
//     "Applied" with the address (in another subnet than the PC's, from where the radios
//     answer by broadcast) or the power read;
//   - a double-click on a row: the demo's opener is asked for the device's web page at the
//     address it was given (not on the offscreen platform, which opens no web page);
//   - Recovery Mode, Start: the bootloader, and nothing else, answers and is commanded; Open in
//     Browser on its log line asks the demo's opener for its web service; the cable pulled and
//     plugged in again as on Scan Device;
//   - Help, the link: the demo's opener is asked for the maker's web site.
// It prints when each pushed row changed its status. With a folder, it saves the three pages,
// both dialogs, Config Network's question, the Scan page with a "No reply" row there, the
// Recovery log's context menu and both pages waiting for the pulled cable's link as PNG files
// on the way.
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
#include "widgets/IpAddressEdit.h"
#include "widgets/QtMessageBox.h"
#include "widgets/SaveFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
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
#include <set>
#include <vector>

namespace {

// The "expect" of a station that restarts its network on new settings: it takes them without
// answering the dev/set, and is read back once it answers probes again.
const QString kRestarts = QStringLiteral("applied after a restart");

struct Device {
    QString mac;
    QString ip;
    QString expect;
    // How long the device hears nothing after it acted on a dev/set.
    std::chrono::milliseconds silentAfterSet{0};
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
                           QString::fromStdString(device["expect"].asString()),
                           std::chrono::milliseconds(qint64(device["silentAfterSet"].asDouble() * 1000))});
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

QString Text(int id)
{
    return LoadString(id, languageFromEnvironment());
}

// The status text a device's row shows once its scan has read it, as its "expect" says: a
// station that restarts on new settings has finished like the others. Empty for an "expect"
// the driver does not know, and for the bootloader's, which has no row.
QString ScannedText(const QString& expect)
{
    static const std::map<QString, int> ids = {{QStringLiteral("finish"), 2117},
                                               {QStringLiteral("deny"), 2116},
                                               {QStringLiteral("error"), 2118},
                                               {kRestarts, 2117}};
    const auto found = ids.find(expect);
    return found == ids.end() ? QString() : Text(found->second);
}

// The transmit powers the demo chooses, each unlike what its radios had before, so that the
// read-back shows them taken; as the Wireless Radio column shows them, and the dialog lists them.
const QString kRestartPower = QStringLiteral("24");
const QString kChosenPower = QStringLiteral("23");

void ChoosePower(CTolverinBootloaderToolWebRfDlg& dialog, const QString& power)
{
    auto* list = dialog.GetDlgItem<QComboBox>(1041);
    const int entry = list->findText(power + QStringLiteral(" dBm"));
    if (entry < 0)
        Fail(QStringLiteral("Config Wireless lists no power of %1 dBm").arg(power));
    list->setCurrentIndex(entry);
}

// The slack of a loaded machine's timers and a sanitised build, past the times the tool keeps.
constexpr std::chrono::milliseconds kLeeway{3000};
constexpr std::chrono::milliseconds kProbePeriod{ScanService::kProbePeriodMs};

// Every change of a Status cell with when it came, read off the list each time the sessions
// publish what a device shows, so that even a status that lasts a moment is seen.
class StatusWatch {
public:
    struct Seen {
        qint64 at; // ms since the watch started
        QString status;
    };

    explicit StatusWatch(CTolverinBootloaderToolWebmngDlg& page)
        : page(page)
    {
        clock.start();
        // Connected after the list's model, so the list has taken the change when it is read.
        QObject::connect(&page.Service().Sessions(), &DeviceSessions::DeviceChanged, &receiver,
                         [this](const MacAddress& mac) { Look(mac.Text()); });
    }

    qint64 Now() const { return clock.elapsed(); }

    // What the row of `mac` changed to from `from` on, each with its time since then.
    std::vector<Seen> Since(const QString& mac, qint64 from) const
    {
        std::vector<Seen> since;
        const auto found = seen.find(mac);
        if (found != seen.end())
            for (const Seen& change : found->second)
                if (change.at >= from)
                    since.push_back({change.at - from, change.status});
        return since;
    }

private:
    void Look(const QString& mac)
    {
        // A row the find bar hides is not seen, and changes nothing.
        const int row = RowOf(page, mac);
        if (row < 0)
            return;
        std::vector<Seen>& changes = seen[mac];
        const QString status = Cell(page, row, 5);
        if (changes.empty() || changes.back().status != status)
            changes.push_back({clock.elapsed(), status});
    }

    const CTolverinBootloaderToolWebmngDlg& page;
    QObject receiver;
    QElapsedTimer clock;
    std::map<QString, std::vector<Seen>> seen;
};

// The course of a push as the row showed it, for the log: "Running 0.0 s, Applied 6.1 s".
QString CourseText(const std::vector<StatusWatch::Seen>& course)
{
    QStringList steps;
    for (const StatusWatch::Seen& step : course)
        steps << QStringLiteral("%1 %2 s").arg(step.status).arg(double(step.at) / 1000, 0, 'f', 1);
    return steps.join(QStringLiteral(", "));
}

// The statuses the row went through after a push: `expected`, and nothing else.
void CheckCourse(const std::vector<StatusWatch::Seen>& course, const QStringList& expected, const QString& what)
{
    QStringList shown;
    for (const StatusWatch::Seen& step : course)
        shown << step.status;
    std::fprintf(stderr, "demo driver: %s: %s\n", qPrintable(what), qPrintable(CourseText(course)));
    if (shown != expected)
        Fail(QStringLiteral("%1 read %2, not %3")
                 .arg(what, shown.join(QStringLiteral(", ")), expected.join(QStringLiteral(", "))));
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
    using std::chrono::milliseconds;
    CTolverinBootloaderToolWebmngDlg& page = window.ScanPage();
    StatusWatch watch(page);
    PasswordEdit(page)->setText(Env("HALVANE_DEMO_PASSWORD"));
    ScanButton(page)->click();

    std::vector<const Device*> listed;
    std::vector<const Device*> restarting;
    const Device* bootloader = nullptr;
    for (const Device& device : segment) {
        if (device.expect == QLatin1String("recovery")) {
            bootloader = &device;
            continue;
        }
        if (ScannedText(device.expect).isEmpty())
            Fail(
                QStringLiteral("%1 has an \"expect\" the driver does not know: \"%2\"").arg(device.mac, device.expect));
        listed.push_back(&device);
        if (device.expect == kRestarts)
            restarting.push_back(&device);
    }
    const QString running = Text(2119);
    const QString noReply = Text(2280);
    const QString applied = Text(2270);
    // The rows pushed to end on "Applied", the others as their scan did.
    std::set<QString> pushed;
    const auto expected = [&](const Device* device) {
        return pushed.count(device->mac) != 0 ? applied : ScannedText(device->expect);
    };
    // What a row shows; empty when the device has none.
    const auto shownCell = [&](const QString& mac, int column) {
        const int row = RowOf(page, mac);
        return row < 0 ? QString() : Cell(page, row, column);
    };
    const auto status = [&](const QString& mac) { return shownCell(mac, 5); };
    // The first address of the IP Address column, and the power of the Wireless Radio column.
    const auto address = [&](const QString& mac) { return shownCell(mac, 1).section(QLatin1Char(' '), 0, 0); };
    const auto power = [&](const QString& mac) { return shownCell(mac, 8).section(QStringLiteral(" / "), 0, 0); };
    const auto allEnded = [&] {
        return DeviceList(page)->model()->rowCount() == int(listed.size())
               && std::all_of(listed.begin(), listed.end(),
                              [&](const Device* device) { return status(device->mac) == expected(device); });
    };
    const auto waitForRows = [&](int milliseconds) {
        if (QTest::qWaitFor(allEnded, milliseconds))
            return;
        Fail(QStringLiteral("%1 rows for %2 radios").arg(DeviceList(page)->model()->rowCount()).arg(listed.size()));
        for (const Device* device : listed) {
            const QString shown = RowOf(page, device->mac) < 0 ? QStringLiteral("no row") : status(device->mac);
            if (shown != expected(device))
                Fail(QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(device->mac, shown, expected(device)));
        }
    };
    waitForRows(20000);
    if (bootloader && RowOf(page, bootloader->mac) >= 0)
        Fail(QStringLiteral("the bootloader %1 has a row on the Scan page").arg(bootloader->mac));
    Save(folder, &window, QStringLiteral("scan"));
    PullCable(window, page, folder, QStringLiteral("scan-waiting"));

    // A push is read back once it has settled and a probe has heard its device again.
    const milliseconds readBackBy = DeviceSessions::kPushSettle + kProbePeriod + kLeeway;

    // The radios that restart their network on new settings get a transmit power first, each
    // alone. Not heard after its dev/set, the row says so; it is read back once its radio
    // answers probes again, while the others are configured.
    std::vector<std::pair<const Device*, qint64>> restarted;
    for (const Device* device : restarting) {
        DeviceList(page)->clearSelection();
        SelectRows(page, {RowOf(page, device->mac)});
        CTolverinBootloaderToolWebRfDlg& dialog = page.WirelessDialog();
        if (!ClickThroughDialog(ConfigWirelessButton(page), dialog, [&] {
                ChoosePower(dialog, kRestartPower);
                dialog.GetDlgItem<QPushButton>(1)->click();
            }))
            Fail(QStringLiteral("config-wireless did not open for %1").arg(device->mac));
        restarted.emplace_back(device, watch.Now());
        pushed.insert(device->mac);
        if (!QTest::qWaitFor([&] { return SettingsReceived(device->mac) == 1; }, 5000))
            Fail(QStringLiteral("%1 received %2 settings texts, not 1")
                     .arg(device->mac)
                     .arg(SettingsReceived(device->mac)));
        if (!QTest::qWaitFor([&] { return status(device->mac) == noReply; }, int(readBackBy.count()))) {
            Fail(QStringLiteral("%1 did not read \"%2\" after its push").arg(device->mac, noReply));
            continue;
        }
        const QModelIndex shown = DeviceList(page)->model()->index(RowOf(page, device->mac), 5);
        if (shown.data(Qt::ToolTipRole).toString() != Text(2281))
            Fail(QStringLiteral("the \"%1\" of %2 has the tooltip \"%3\"")
                     .arg(noReply, device->mac, shown.data(Qt::ToolTipRole).toString()));
        if (device == restarting.front()) {
            DeviceList(page)->clearSelection();
            DeviceList(page)->scrollTo(shown);
            Save(folder, &window, QStringLiteral("no-reply"));
        }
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
    // `choose` sets the dialog's values up before it is saved; `took` tells a row that shows
    // them read back.
    const auto configure = [&](QPushButton* button, TemplateDialog& dialog, const QString& name, qsizetype received,
                               const std::function<void()>& choose, const std::function<bool(const QString&)>& took) {
        DeviceList(page)->clearSelection();
        SelectRows(page, {RowOf(page, chosen[0]->mac), RowOf(page, chosen[1]->mac)});
        const qsizetype asked = messages.questions.size();
        const bool shown = ClickThroughDialog(button, dialog, [&] {
            choose();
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
        const qint64 pushedAt = watch.Now();
        if (!shown)
            Fail(QStringLiteral("%1 did not open").arg(name));
        for (const Device* device : chosen) {
            pushed.insert(device->mac);
            if (!QTest::qWaitFor([&] { return SettingsReceived(device->mac) == received; }, 5000))
                Fail(QStringLiteral("%1 received %2 settings texts, not %3")
                         .arg(device->mac)
                         .arg(SettingsReceived(device->mac))
                         .arg(received));
            if (!QTest::qWaitFor([&] { return status(device->mac) == applied && took(device->mac); },
                                 int(readBackBy.count())))
                Fail(QStringLiteral("%1 did not read \"%2\" with what %3 pushed: \"%4\", %5, %6")
                         .arg(device->mac, applied, name, status(device->mac), address(device->mac),
                              power(device->mac)));
            // A session asked to start again before it has logged out would read the reply
            // to its last request as the first one of the new session.
            const devInfo& session = page.Service().Sessions().Devices().at(*MacAddress::Parse(device->mac));
            if (!QTest::qWaitFor([&] { return session.state == SessionState::Done && !session.awaitingReply; }, 5000))
                Fail(QStringLiteral("the session of %1 did not end after the settings").arg(device->mac));
            CheckCourse(watch.Since(device->mac, pushedAt), {running, applied},
                        QStringLiteral("%1 after %2").arg(device->mac, name));
        }
    };
    // After Config Network both radios stand at the dialog's address, in another subnet than
    // the PC's: they answer by broadcast, and are read back from there.
    QString newAddress;
    configure(
        ConfigNetworkButton(page), page.NetworkDialog(), QStringLiteral("config-network"), 1,
        [&] { newAddress = page.NetworkDialog().GetDlgItem<IpAddressEdit>(1026)->text(); },
        [&](const QString& mac) { return address(mac) == newAddress; });
    configure(
        ConfigWirelessButton(page), page.WirelessDialog(), QStringLiteral("config-wireless"), 2,
        [&] { ChoosePower(page.WirelessDialog(), kChosenPower); },
        [&](const QString& mac) { return power(mac) == kChosenPower; });
    if (messages.questions.size() != 2)
        Fail(QStringLiteral("%1 questions asked, not Config Network's two").arg(messages.questions.size()));

    // A restarting radio is read back once a probe hears it again after its silence: its row
    // went from "No reply" through its read-back to "Applied", with the power read, and its
    // settings went once.
    for (const auto& [device, pushedAt] : restarted) {
        const qint64 by = pushedAt + milliseconds(device->silentAfterSet + kProbePeriod + kLeeway).count();
        if (!QTest::qWaitFor([&] { return status(device->mac) == applied && power(device->mac) == kRestartPower; },
                             int(std::max<qint64>(by - watch.Now(), 1000))))
            Fail(QStringLiteral("%1 did not read \"%2\" with the power %3 once heard again: \"%4\", %5")
                     .arg(device->mac, applied, kRestartPower, status(device->mac), power(device->mac)));
        const std::vector<StatusWatch::Seen> course = watch.Since(device->mac, pushedAt);
        // "Running" again for as long as the read-back takes.
        CheckCourse(course, {running, noReply, running, applied},
                    QStringLiteral("%1 after config-wireless").arg(device->mac));
        const milliseconds settle = DeviceSessions::kPushSettle;
        if (course.size() == 4 && (course[1].at < settle.count() || course[1].at > readBackBy.count()))
            Fail(QStringLiteral("%1 read \"%2\" %3 ms after its push, not between %4 and %5 ms")
                     .arg(device->mac, noReply)
                     .arg(course[1].at)
                     .arg(settle.count())
                     .arg(readBackBy.count()));
        if (course.size() == 4 && course[2].at < device->silentAfterSet.count())
            Fail(QStringLiteral("%1 was read back %2 ms after its push, while it could not answer")
                     .arg(device->mac)
                     .arg(course[2].at));
        if (SettingsReceived(device->mac) != 1)
            Fail(QStringLiteral("%1 received %2 settings texts, not 1")
                     .arg(device->mac)
                     .arg(SettingsReceived(device->mac)));
    }
    waitForRows(5000);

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
    // It stands at the address Config Network gave it.
    const QString url = QStringLiteral("http://") + newAddress;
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
    DialogFileAsker files;
    const AppContext context{languageFromEnvironment(), messages, diagnostics, links, files};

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
