// halvane-bench-window: the real Scan Device page, shown in a window, scanning N simulated
// devices while a user scrolls its list. Reports how long until every row reads "Finish" and
// the longest time the event loop was kept from turning meanwhile, in all and by the window's
// own work (longest_busy_ms). With FORGE_RATE, a forger on the segment answers with that many
// fresh MACs a second, and the window scans until TIMEOUT_MS whenever its devices finish, so
// that the longest hold covers the whole flood. With --sort COLUMN the list is sorted by that
// column (descending); with --find TEXT, TEXT is typed into its find bar, a key every 100 ms
// from the first probe on, so that every row is sorted and filtered as it comes and the whole
// list filtered again at each key.
//   halvane-bench-window [--sort COLUMN] [--find TEXT] N [TIMEOUT_MS [FORGE_RATE]]
// It broadcasts, so it runs only inside tests/netns-run, with a display (tests/with-xvfb).
#include "../tests/scan/ScanPageHelpers.h"
#include "TestSupport.h"

#include "platform/StringTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString findText;
    int sortColumn = -1;
    while (arguments.size() > 1 && arguments[0].startsWith(QLatin1String("--"))) {
        if (arguments[0] == QLatin1String("--find"))
            findText = arguments[1];
        else if (arguments[0] == QLatin1String("--sort"))
            sortColumn = arguments[1].toInt();
        arguments.remove(0, 2);
    }
    const int deviceCount = arguments.value(0).toInt();
    const int timeoutMs = arguments.size() > 1 ? arguments[1].toInt() : 60000;
    const int forgeRate = arguments.value(2).toInt();
    if (!InPrivateNetns() || deviceCount < 1 || timeoutMs < 1 || forgeRate < 0) {
        std::fprintf(stderr, "usage: halvane-bench-window [--sort COLUMN] [--find TEXT] N [TIMEOUT_MS [FORGE_RATE]], "
                             "inside tests/netns-run\n");
        return 2;
    }

    Json::Value device;
    device["mac"] = "02:4b:00:00:00:00";
    device["ip"] = "10.213.1.0";
    device["netmask"] = "255.255.0.0";
    device["password"] = "bench-pass";
    device["profile"] = HALVANE_BENCH_PROFILE;
    DevSim sim;
    QStringList simArguments{QStringLiteral("--replicate"), QString::number(deviceCount)};
    if (forgeRate > 0)
        simArguments << QStringLiteral("--forge-rate") << QString::number(forgeRate);
    if (!sim.Start(JsonArray({device}), simArguments))
        return 1;

    TestContext test;
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    page.show();
    page.SetAdapter(PcAdapter(MacAddress(0x02, 0x00, 0x00, 0x00, 0x00, 0x01)));
    PasswordEdit(page)->setText(QStringLiteral("bench-pass"));
    QTableView* list = DeviceList(page);
    const QString finish = LoadString(2117, UiLanguage::English);

    // Every finished row is counted once, when its status cell turns "Finish", shown or not.
    int finished = 0;
    QElapsedTimer clock;
    double finishMs = -1;
    QObject::connect(
        &page.Rows(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) {
                if (from.column() <= 5 && to.column() >= 5 && page.Rows().index(row, 5).data().toString() == finish)
                    ++finished;
            }
            if (finished >= deviceCount && finishMs < 0) {
                finishMs = double(clock.nsecsElapsed()) / 1e6;
                if (forgeRate == 0)
                    application.quit();
            }
        });

    // A tick every millisecond: the longest gap between two is the longest the loop was held.
    // The window's thread's own processor time between two ticks tells its work from the
    // time other processes on a busy machine took the processor from it.
    const auto threadNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    qint64 lastTick = 0;
    qint64 lastTickBusy = threadNs();
    qint64 longestBlockNs = 0;
    qint64 longestBusyNs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 busy = threadNs();
        longestBlockNs = std::max(longestBlockNs, now - lastTick);
        longestBusyNs = std::max(longestBusyNs, busy - lastTickBusy);
        lastTick = now;
        lastTickBusy = busy;
    });
    // The user scrolls up and down the list meanwhile, which makes it draw rows.
    int step = 1;
    QTimer scrolling;
    QObject::connect(&scrolling, &QTimer::timeout, [&] {
        QScrollBar* bar = list->verticalScrollBar();
        if (bar->value() >= bar->maximum())
            step = -1;
        else if (bar->value() <= bar->minimum())
            step = 1;
        bar->setValue(bar->value() + step * 5);
    });
    QTimer::singleShot(timeoutMs, &application, &QCoreApplication::quit);

    clock.start();
    heartbeat.start(1);
    scrolling.start(30);
    QLineEdit* findEdit = page.findChild<QLineEdit*>(QStringLiteral("findText"));
    list->sortByColumn(sortColumn, Qt::DescendingOrder);
    if (!findText.isEmpty()) {
        list->actions()[2]->trigger();
        for (qsizetype typed = 0; typed < findText.size(); ++typed)
            QTimer::singleShot(int(100 * typed), findEdit, [&, typed] { findEdit->insert(findText.at(typed)); });
    }
    ScanButton(page)->click();
    application.exec();

    std::printf("window N=%d sort=%d find=\"%s\" forged_per_s=%d finished=%d finish_ms=%.1f longest_block_ms=%.1f "
                "longest_busy_ms=%.1f rows=%d shown=%d\n",
                deviceCount, sortColumn, qPrintable(findText), forgeRate, finished,
                finishMs >= 0 ? finishMs : double(clock.nsecsElapsed()) / 1e6, double(longestBlockNs) / 1e6,
                double(longestBusyNs) / 1e6, page.Rows().rowCount(), list->model()->rowCount());
    return finished >= deviceCount ? 0 : 1;
}
