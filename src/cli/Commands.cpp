#include "cli/Commands.h"

#include "cli/Interrupts.h"
#include "cli/TextColumns.h"
#include "devicelist/AddressPlanRollout.h"
#include "devicelist/DeviceExport.h"
#include "devicelist/DeviceMetrics.h"
#include "devicelist/DeviceRowText.h"
#include "devicelist/LinkMap.h"
#include "mgmt/ScanService.h"
#include "platform/AtomicWrite.h"
#include "platform/DeviceText.h"
#include "recovery/LogLineText.h"
#include "recovery/RecoveryService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

// `indentation` empty: the whole value on one line.
QString JsonText(const Json::Value& value, const char* indentation)
{
    return QString::fromUtf8(WriteJson(value, indentation));
}

QString OneLine(const Json::Value& value)
{
    return JsonText(value, "");
}

// Tab-separated lines for people: aligned in columns on a terminal, as they are for a pipe.
void PrintTable(const QString& text, CliStreams& io)
{
    io.out << (io.outTerminal ? AlignColumns(text) : text);
}

// The message of a socket that could not be opened.
void ReportSocketError(int error, CliStreams& io)
{
    io.err << LoadString(2226, io.language).arg(QString::fromLocal8Bit(std::strerror(error))) << '\n';
}

// What became of the adapters a command ran on.
struct AdapterReport {
    QString gone;                 // the adapter that went, if one did
    std::set<QString> neverReady; // adapters that never had a link and an address
};

// Follows the service's adapter, from before its Start: a line on standard error each way
// when its link or address goes and comes back; the loop quits when the adapter is gone.
template <typename Service>
void FollowAdapter(Service& service, QEventLoop& loop, AdapterReport& report, CliStreams& io)
{
    QObject::connect(&service, &Service::AdapterLost, &loop, [&service, &loop, &report] {
        report.gone = service.AdapterName();
        loop.quit();
    });
    QObject::connect(&service, &Service::AdapterChanged, &loop,
                     [&service, &report, &io](AdapterWatch::State state, const QString& newAddress) {
                         if (state == AdapterWatch::State::Ready)
                             report.neverReady.erase(service.AdapterName());
                         io.err << (io.progress ? "\n" : "")
                                << AdapterStateText(state, service.AdapterName(), newAddress, io.language) << '\n'
                                << Qt::flush;
                     });
}

// After the service's Start: whether it waits for its adapter from the start.
template <typename Service> void NoteWaiting(const Service& service, AdapterReport& report)
{
    if (service.Waiting())
        report.neverReady.insert(service.AdapterName());
}

// Says why the command ends with 3, when it does: its adapter went, or never had a link and
// an address while it ran.
std::optional<int> AdapterEnd(const AdapterReport& report, CliStreams& io)
{
    if (!report.gone.isEmpty()) {
        io.err << AdapterStateText(AdapterWatch::State::Gone, report.gone, {}, io.language) << '\n';
        return kExitSocket;
    }
    if (!report.neverReady.empty()) {
        io.err << LoadString(2404, io.language).arg(*report.neverReady.begin()) << '\n';
        return kExitSocket;
    }
    return std::nullopt;
}

// Runs the loop until `done` quits it, the time-out (0: none; counted from `since` when it is
// running) or an interrupt.
void RunUntil(QEventLoop& loop, int timeoutSeconds, const QElapsedTimer& since = {})
{
    QTimer timeout;
    timeout.setSingleShot(true);
    // A coarse timer may fire 5 % early: three seconds of a minute's scan.
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutSeconds > 0)
        timeout.start(int(std::max<qint64>(0, timeoutSeconds * 1000LL - (since.isValid() ? since.elapsed() : 0))));
    const QMetaObject::Connection interrupt =
        QObject::connect(&Interrupts::Instance(), &Interrupts::Interrupted, &loop, &QEventLoop::quit);
    if (!Interrupts::Instance().Raised())
        loop.exec();
    QObject::disconnect(interrupt);
}

// Adapters named before their cable or their address was there (no address yet): waits, within
// the time-out counted from `since`, until each has both. False when one went or the time ran
// out, with `report` saying which.
bool AwaitAddresses(std::vector<Adapter>& adapters, int timeoutSeconds, const QElapsedTimer& since,
                    AdapterReport& report, CliStreams& io)
{
    using State = AdapterWatch::State;
    for (Adapter& adapter : adapters) {
        if (!adapter.address.isEmpty())
            continue;
        AdapterWatch watch(adapter.interfaceIndex, 0);
        QEventLoop loop;
        QObject::connect(&watch, &AdapterWatch::Changed, &loop, [&loop](State state) {
            if (state == State::Ready || state == State::Gone)
                loop.quit();
        });
        if (watch.Current() == State::NoLink || watch.Current() == State::NoAddress) {
            if (io.progress)
                io.err << AdapterStateText(watch.Current(), adapter.name, {}, io.language) << '\n' << Qt::flush;
            RunUntil(loop, timeoutSeconds, since);
        }
        if (watch.Current() == State::Gone) {
            report.gone = adapter.name;
            return false;
        }
        if (watch.Current() != State::Ready) {
            report.neverReady.insert(adapter.name);
            return false;
        }
        adapter.address = Ipv4Text(watch.Address());
    }
    return true;
}

// The device lists of the scans a command runs, one per adapter.
using Lists = std::vector<const DevMap*>;

bool AllEnded(const Lists& lists)
{
    for (const DevMap* devices : lists) {
        for (const auto& [mac, device] : *devices) {
            if (OutcomeOf(device) == SessionOutcome::Pending)
                return false;
        }
    }
    return true;
}

size_t Found(const Lists& lists)
{
    size_t found = 0;
    for (const DevMap* devices : lists)
        found += devices->size();
    return found;
}

// Quits the loop once every device found has ended its session and two probes in a row found
// no new one; `check` runs with the probes' rhythm. A probe that could not leave (`probes`
// counts those that did) found nobody, and proves nothing.
void QuitWhenScanned(QTimer& check, QEventLoop& loop, const Lists& lists, std::function<quint64()> probes)
{
    auto knownAtLastCheck = std::make_shared<size_t>(0);
    auto quietChecks = std::make_shared<int>(0);
    auto probesAtLastCheck = std::make_shared<quint64>(0);
    QObject::connect(&check, &QTimer::timeout, &loop,
                     [&loop, lists, knownAtLastCheck, quietChecks, probesAtLastCheck, probes = std::move(probes)] {
                         const quint64 sent = probes();
                         if (sent == *probesAtLastCheck)
                             return;
                         *probesAtLastCheck = sent;
                         const size_t found = Found(lists);
                         *quietChecks = found == *knownAtLastCheck ? *quietChecks + 1 : 0;
                         *knownAtLastCheck = found;
                         if (*quietChecks >= 2 && AllEnded(lists))
                             loop.quit();
                     });
    // In step with the probes, each check right after one: it counts what the probe before
    // found, which has had the whole period to answer.
    check.setTimerType(Qt::PreciseTimer);
    check.start(ScanService::kProbePeriodMs);
}

// Starts the scan on the adapter, followed on `loop`; false, with the message written, when its
// socket could not be opened.
bool StartScan(ScanService& service, const Adapter& adapter, const QString& user, const QString& password,
               QEventLoop& loop, AdapterReport& report, CliStreams& io)
{
    FollowAdapter(service, loop, report, io);
    QObject::connect(&service, &ScanService::ListFull, &service, [&service, &io] {
        io.err << (io.progress ? "\n" : "") << LoadString(2291, io.language).arg(service.Sessions().MaxDevices())
               << '\n'
               << Qt::flush;
    });
    const SocketStart opened = service.Start(adapter, user, password);
    NoteWaiting(service, report);
    if (opened.opened)
        return true;
    ReportSocketError(opened.error, io);
    service.Stop();
    return false;
}

// "found, finished" on the terminal, rewritten in place; at most ten times a second, as
// counting goes through every device.
void ShowProgress(const Lists& lists, CliStreams& io, bool now = false)
{
    static QElapsedTimer sinceShown;
    if (!io.progress || (!now && sinceShown.isValid() && sinceShown.elapsed() < 100))
        return;
    sinceShown.start();
    int finished = 0;
    for (const DevMap* devices : lists) {
        for (const auto& [mac, device] : *devices)
            finished += OutcomeOf(device) == SessionOutcome::Pending ? 0 : 1;
    }
    io.err << '\r' << LoadString(2230, io.language).arg(Found(lists)).arg(finished) << Qt::flush;
}

void ShowProgress(const DevMap& devices, CliStreams& io)
{
    ShowProgress(Lists{&devices}, io);
}

// The last count, however soon after the one before.
void EndProgress(const Lists& lists, CliStreams& io)
{
    ShowProgress(lists, io, true);
    if (io.progress)
        io.err << '\n' << Qt::flush;
}

void EndProgress(const DevMap& devices, CliStreams& io)
{
    EndProgress(Lists{&devices}, io);
}

// One scan per adapter, all on one event loop, and what they found.
struct Scans {
    std::vector<std::unique_ptr<ScanService>> services;
    Lists lists;
    std::vector<const DeviceSessions*> sessions;

    void Stop()
    {
        for (const std::unique_ptr<ScanService>& service : services)
            service->Stop();
    }
    quint64 ProbesSent() const
    {
        quint64 sent = 0;
        for (const std::unique_ptr<ScanService>& service : services)
            sent += service->ProbesSent();
        return sent;
    }
};

// Starts a scan on each adapter; none, with the message written, when a socket could not be opened.
std::optional<Scans> StartScans(const std::vector<Adapter>& adapters, const QString& user, const QString& password,
                                QEventLoop& loop, AdapterReport& report, CliStreams& io)
{
    Scans scans;
    for (const Adapter& adapter : adapters) {
        scans.services.push_back(std::make_unique<ScanService>(io.messages, io.diagnostics));
        ScanService& service = *scans.services.back();
        if (!StartScan(service, adapter, user, password, loop, report, io))
            return std::nullopt;
        scans.lists.push_back(&service.Sessions().Devices());
        scans.sessions.push_back(&service.Sessions());
    }
    return scans;
}

// Each adapter's part of a text for people: under its name when there are several.
QString UnderAdapter(const Adapter& adapter, const QString& text, size_t adapters, UiLanguage language)
{
    return adapters > 1 ? LoadString(2332, language).arg(adapter.name) + QLatin1Char('\n') + text : text;
}

// The devices' table for people: the list's columns as the window shows them, or the fields
// named, each as its record has it (the same in every language), headed by its name.
QString ScanTable(const std::vector<const devInfo*>& devices, const CliOptions& options, UiLanguage language)
{
    if (options.fields.isEmpty()) {
        const QString rows = RowsText(devices, language, RowsFor::Terminal);
        return options.header ? rows + QLatin1Char('\n') : rows.section(QLatin1Char('\n'), 1);
    }
    QString table = options.header ? options.fields.join(QLatin1Char('\t')) + QLatin1Char('\n') : QString();
    for (const devInfo* device : devices) {
        const Json::Value record = ExportRecord(*device);
        QStringList cells;
        for (const QString& field : options.fields) {
            const Json::Value& value = record[field.toStdString()];
            cells << (value.isString() ? EscapeForTerminal(QString::fromStdString(value.asString()))
                      : value.isNull() ? QString()
                                       : JsonText(value, ""));
        }
        table += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return options.header ? table + QLatin1Char('\n') : table;
}

// Which of the export's fields a CSV has, in their order.
CsvLayout CsvColumns(const CliOptions& options)
{
    CsvLayout layout{{}, options.header};
    const QStringList names = ExportFieldNames();
    for (const QString& field : options.fields)
        layout.fields.push_back(size_t(names.indexOf(field)));
    return layout;
}

// What the scans found as an address plan, replacing the file whole; false, with the message
// written, when the file could not be written.
bool WritePlan(const QString& path, const Lists& lists, CliStreams& io)
{
    // A device heard on several adapters once, as its first adapter has it: a plan names each
    // MAC once.
    std::vector<const devInfo*> records;
    std::set<MacAddress> written;
    for (const DevMap* devices : lists) {
        for (const auto& [mac, device] : *devices) {
            if (written.insert(mac).second)
                records.push_back(&device);
        }
    }
    int leftOut = 0;
    WriteFailure error;
    if (!WriteAtomically(path, AddressPlanCsv(records, &leftOut), &error)) {
        io.err << SaveFailedText(path, error, io.language) << '\n';
        return false;
    }
    if (leftOut > 0)
        io.err << LoadString(2397, io.language).arg(leftOut) << '\n';
    return true;
}

// The metrics of what the scans found, replacing the file whole, as a collector may read it at
// any time; false, with the message written, when the file could not be written.
bool WriteMetrics(const QString& path, const Lists& lists, double seconds, CliStreams& io)
{
    std::vector<const devInfo*> records;
    for (const DevMap* devices : lists) {
        for (const auto& [mac, device] : *devices)
            records.push_back(&device);
    }
    WriteFailure error;
    if (WriteAtomically(path, MetricsText(records, seconds), &error))
        return true;
    io.err << SaveFailedText(path, error, io.language) << '\n';
    return false;
}

} // namespace

QString SettingsText(const CliOptions& options)
{
    if (options.command == CliCommand::ConfigureNetwork)
        return ScanService::SettingsText(options.network);
    return ScanService::SettingsText(
        ScanService::WirelessChoices{options.txPower, options.bandwidth, options.distance});
}

std::map<MacAddress, QString> SettingsTexts(const CliOptions& options)
{
    std::map<MacAddress, QString> texts;
    for (const PlannedDevice& device : options.plan)
        texts.emplace(device.mac, ScanService::SettingsText(device.settings));
    if (options.plan.empty()) {
        const QString text = SettingsText(options);
        for (const MacAddress& mac : options.macs)
            texts.emplace(mac, text);
    }
    return texts;
}

int RunAdapters(const CliOptions& options, AdapterSource& source, CliStreams& io)
{
    // Each entry with its link state: the window's entries are up; with --all, the wired
    // adapters without link or address follow.
    std::vector<std::pair<Adapter, AdapterWatch::State>> adapters;
    for (const Adapter& adapter : ListAdapters(source, io.diagnostics))
        adapters.emplace_back(adapter, AdapterWatch::State::Ready);
    if (options.unready) {
        for (const UnreadyAdapter& unready : UnreadyAdapters(source, io.diagnostics))
            adapters.emplace_back(unready.adapter,
                                  unready.linked ? AdapterWatch::State::NoAddress : AdapterWatch::State::NoLink);
    }
    // One field of an adapter's record, by its key in kAdapterFields: its JSON value, or its
    // cell in the table (the link state in the user's language, "-" for no address).
    const auto field = [&io](const Adapter& adapter, AdapterWatch::State state, qsizetype key, bool json) {
        switch (key) {
        case 0:
            return json || !adapter.address.isEmpty() ? adapter.address : QStringLiteral("-");
        case 1:
            return adapter.name;
        case 2:
            return adapter.description;
        case 3:
            return adapter.mac.Text();
        default:
            if (json)
                return QString::fromLatin1(state == AdapterWatch::State::Ready    ? "up"
                                           : state == AdapterWatch::State::NoLink ? "no link"
                                                                                  : "no address");
            return LoadString(state == AdapterWatch::State::Ready    ? 2405
                              : state == AdapterWatch::State::NoLink ? 2406
                                                                     : 2407,
                              io.language);
        }
    };
    if (options.format == OutputFormat::Json) {
        Json::Value list(Json::arrayValue);
        for (const auto& [adapter, state] : adapters) {
            Json::Value entry;
            for (qsizetype key = 0; key < kAdapterFields.size(); ++key)
                entry[kAdapterFields[key].toStdString()] = field(adapter, state, key, true).toStdString();
            list.append(entry);
        }
        io.out << JsonText(list, "  ") << '\n';
        return kExitDone;
    }
    const QStringList columns = options.fields.isEmpty() ? kAdapterFields : options.fields;
    QStringList cells;
    if (options.header) {
        // The fields named are headed by their names, as a script asked for them.
        static constexpr int kHeaders[] = {2375, 2376, 2377, 2378, 2399}; // kAdapterFields' own
        for (const QString& column : columns)
            cells << (options.fields.isEmpty() ? LoadString(kHeaders[kAdapterFields.indexOf(column)], io.language)
                                               : column);
    }
    QString table = options.header ? cells.join(QLatin1Char('\t')) + QLatin1Char('\n') : QString();
    for (const auto& [adapter, state] : adapters) {
        cells.clear();
        for (const QString& column : columns)
            cells << field(adapter, state, kAdapterFields.indexOf(column), false);
        table += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    PrintTable(table, io);
    return kExitDone;
}

int RunScan(const CliOptions& options, const std::vector<Adapter>& adapters, const QString& password, CliStreams& io)
{
    QElapsedTimer running;
    running.start();
    std::vector<Adapter> ready = adapters;
    AdapterReport report;
    if (!AwaitAddresses(ready, options.watch ? 0 : options.timeoutSeconds, running, report, io))
        return *AdapterEnd(report, io);
    QEventLoop loop;
    std::optional<Scans> scans = StartScans(ready, options.user, password, loop, report, io);
    if (!scans)
        return kExitSocket;
    const Lists& lists = scans->lists;

    QTimer check;
    if (!options.watch)
        QuitWhenScanned(check, loop, lists, [&scans] { return scans->ProbesSent(); });

    // A device heard on two adapters is a record of each.
    std::map<std::pair<MacAddress, size_t>, QString> lastShown;
    for (size_t scan = 0; scan < scans->sessions.size(); ++scan) {
        const DeviceSessions& sessions = *scans->sessions[scan];
        const auto deviceChanged = [&, scan](const MacAddress& mac) {
            ShowProgress(lists, io);
            const devInfo* device = options.watch ? sessions.Find(mac) : nullptr;
            if (!device)
                return;
            const QString line = OneLine(ExportRecord(*device));
            if (QString& shown = lastShown[{mac, scan}]; line != shown) {
                io.out << line << '\n' << Qt::flush;
                shown = line;
            }
        };
        QObject::connect(&sessions, &DeviceSessions::DeviceAdded, &loop, deviceChanged);
        QObject::connect(&sessions, &DeviceSessions::DeviceChanged, &loop, deviceChanged);
    }

    // The list to write at the end, made as the scan goes, a quarter second's changes at a time.
    std::optional<ListExport> written;
    QTimer writing;
    if (!options.watch && options.format != OutputFormat::Text) {
        written.emplace(scans->sessions, options.format == OutputFormat::Json ? ExportFormat::Json : ExportFormat::Csv,
                        CsvColumns(options));
        QObject::connect(&writing, &QTimer::timeout, &loop, [&] { written->Refresh(); });
        writing.start(250);
    }

    RunUntil(loop, options.watch ? 0 : options.timeoutSeconds, running);
    scans->Stop();
    const double seconds = double(running.elapsed()) / 1000;
    EndProgress(lists, io);
    // Both are tried, whichever fails.
    const bool metricsWritten = options.metricsFile.isEmpty() || WriteMetrics(options.metricsFile, lists, seconds, io);
    const bool planWritten = options.planOutFile.isEmpty() || WritePlan(options.planOutFile, lists, io);
    if (options.watch) {
        if (const std::optional<int> end = AdapterEnd(report, io))
            return *end;
        return metricsWritten && planWritten ? kExitDone : kExitMetrics;
    }

    bool allFinished = true;
    for (size_t scan = 0; scan < lists.size(); ++scan) {
        std::vector<const devInfo*> listed;
        for (const auto& [mac, device] : *lists[scan]) {
            listed.push_back(&device);
            allFinished = allFinished && OutcomeOf(device) == SessionOutcome::Finish;
        }
        if (written || listed.empty())
            continue;
        // As the list shows them: the newest device on top.
        std::sort(listed.begin(), listed.end(),
                  [](const devInfo* a, const devInfo* b) { return a->serial > b->serial; });
        const QString table = ScanTable(listed, options, io.language);
        // Without headers, nothing but the devices' lines: --fields adapter tells them apart.
        PrintTable(options.header ? UnderAdapter(adapters[scan], table, adapters.size(), io.language) : table, io);
    }
    // Straight to the file: as text it would be held three times over on its way out.
    if (written) {
        io.out.flush();
        written->WriteTo(*io.out.device());
    }
    if (const std::optional<int> end = AdapterEnd(report, io))
        return *end;
    if (!metricsWritten || !planWritten)
        return kExitMetrics;
    return allFinished ? kExitDone : kExitIncomplete;
}

int RunLinks(const CliOptions& options, const std::vector<Adapter>& adapters, const QString& password, CliStreams& io)
{
    QElapsedTimer running;
    running.start();
    std::vector<Adapter> ready = adapters;
    AdapterReport report;
    if (!AwaitAddresses(ready, options.timeoutSeconds, running, report, io))
        return *AdapterEnd(report, io);
    QEventLoop loop;
    std::optional<Scans> scans = StartScans(ready, options.user, password, loop, report, io);
    if (!scans)
        return kExitSocket;
    const Lists& lists = scans->lists;
    for (const std::unique_ptr<ScanService>& service : scans->services)
        QObject::connect(&service->Sessions(), &DeviceSessions::DeviceChanged, &loop, [&] { ShowProgress(lists, io); });
    QTimer check;
    QuitWhenScanned(check, loop, lists, [&scans] { return scans->ProbesSent(); });
    RunUntil(loop, options.timeoutSeconds, running);
    scans->Stop();
    EndProgress(lists, io);

    // Stations link to masters on their own adapter's segment; the groups of the adapters
    // follow one another.
    LinkMap all;
    QString text;
    for (size_t scan = 0; scan < lists.size(); ++scan) {
        const LinkMap map = MapLinks(*lists[scan]);
        text += UnderAdapter(adapters[scan], LinkMapText(map, io.language), adapters.size(), io.language);
        all.links.insert(all.links.end(), map.links.begin(), map.links.end());
        all.unlinked.insert(all.unlinked.end(), map.unlinked.begin(), map.unlinked.end());
        all.masterNotFound.insert(all.masterNotFound.end(), map.masterNotFound.begin(), map.masterNotFound.end());
        all.notRead.insert(all.notRead.end(), map.notRead.begin(), map.notRead.end());
    }
    if (options.format == OutputFormat::Json)
        io.out << JsonText(LinkMapJson(all), "  ") << '\n';
    else
        PrintTable(text, io);
    if (const std::optional<int> end = AdapterEnd(report, io))
        return *end;
    return all.notRead.empty() ? kExitDone : kExitIncomplete;
}

int RunConfigure(const CliOptions& options, const Adapter& adapter, const QString& password, CliStreams& io)
{
    QElapsedTimer running;
    running.start();
    std::vector<Adapter> ready{adapter};
    AdapterReport report;
    if (!AwaitAddresses(ready, options.timeoutSeconds, running, report, io))
        return *AdapterEnd(report, io);
    ScanService service(io.messages, io.diagnostics);
    service.Sessions().SetProvePushes(!options.noVerify);
    QEventLoop loop;
    if (!StartScan(service, ready.front(), options.user, password, loop, report, io))
        return kExitSocket;
    const DevMap& devices = service.Sessions().Devices();
    QObject::connect(&service.Sessions(), &DeviceSessions::DeviceChanged, &loop, [&] { ShowProgress(devices, io); });
    QObject::connect(&service, &ScanService::ConfigureEnded, &loop, &QEventLoop::quit);
    service.Configure(SettingsTexts(options));
    if (!service.ConfigureDone())
        RunUntil(loop, options.timeoutSeconds, running);
    // A push still under way is decided as it stands once the socket has closed.
    service.Stop();
    EndProgress(devices, io);

    using Result = ScanService::PushResult;
    static const std::map<Result, std::pair<const char*, int>> kResults = {
        {Result::Applied, {"applied", 2276}},        {Result::NotApplied, {"not applied", 2277}},
        {Result::Unconfirmed, {"unconfirmed", 2278}}, {Result::Gone, {"gone", 2279}},
        {Result::Answered, {"answered", 2231}},      {Result::Unanswered, {"unanswered", 2285}},
        {Result::Error, {"error", 2232}},            {Result::Deny, {"deny", 2233}},
        {Result::Pending, {"pending", 2235}},        {Result::NotFound, {"not found", 2234}},
    };
    const Result done = options.noVerify ? Result::Answered : Result::Applied;
    bool allDone = true;
    Json::Value results(Json::arrayValue);
    QString table;
    for (const MacAddress& mac : options.macs) {
        const Result outcome = service.ConfigureResult(mac);
        const auto [name, id] = kResults.at(outcome);
        allDone = allDone && outcome == done;
        const devInfo* device = service.Sessions().Find(mac);
        const PushMismatch* mismatch =
            outcome == Result::NotApplied && device->proof.mismatch ? &*device->proof.mismatch : nullptr;
        if (options.format == OutputFormat::Json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["result"] = name;
            if (mismatch) {
                entry["field"] = FieldName(mismatch->field);
                entry["pushed"] = mismatch->pushed.toStdString();
                entry["read"] = mismatch->read.toStdString();
            }
            results.append(entry);
        } else {
            QString result = LoadString(id, io.language);
            if (mismatch)
                result = LoadString(2275, io.language).arg(result, EscapeForTerminal(MismatchText(*mismatch, io.language)));
            table += mac.Text() + QLatin1Char('\t') + result + QLatin1Char('\n');
        }
    }
    if (options.format == OutputFormat::Json)
        io.out << JsonText(results, "  ") << '\n';
    else
        PrintTable(table, io);
    if (const std::optional<int> end = AdapterEnd(report, io))
        return *end;
    return allDone ? kExitDone : kExitIncomplete;
}

int RunDryRun(const CliOptions& options, CliStreams& io)
{
    const std::map<MacAddress, QString> texts = SettingsTexts(options);
    Json::Value list(Json::arrayValue);
    QString shown;
    // Each device once, in the order named.
    std::set<MacAddress> listed;
    for (const MacAddress& mac : options.macs) {
        if (!listed.insert(mac).second)
            continue;
        const QString& text = texts.at(mac);
        if (options.format == OutputFormat::Json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["settings"] = text.toStdString();
            list.append(entry);
        } else {
            shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + mac.Text() + QLatin1Char('\n') + text;
        }
    }
    if (options.format == OutputFormat::Json)
        io.out << JsonText(list, "  ") << '\n';
    else
        io.out << shown;
    return kExitDone;
}

int RunRecover(const CliOptions& options, const Adapter& adapter, const QString& password, CliStreams& io)
{
    // The window refuses it at Start with the same words; the bootloader would never answer.
    if (password.toUtf8().size() > TolverinBootloaderToolSocket::kMaxPasswordBytes) {
        io.err << LoadString(2061, io.language) << '\n';
        return kExitUsage;
    }
    QElapsedTimer running;
    running.start();
    std::vector<Adapter> ready{adapter};
    AdapterReport report;
    if (!AwaitAddresses(ready, options.timeoutSeconds, running, report, io))
        return *AdapterEnd(report, io);
    RecoveryService service(io.messages);
    RecoveryTargets targets;
    if (!options.macs.empty())
        targets.mac = options.macs.front();
    targets.once = options.once;
    const bool json = options.format == OutputFormat::Json;
    QEventLoop loop;
    FollowAdapter(service, loop, report, io);
    QObject::connect(&service, &RecoveryService::Done, &loop, &QEventLoop::quit);
    bool anyTold = false;

    QObject::connect(&service, &RecoveryService::Told, &loop,
                     [&](const MacAddress& mac, const QString& address, const ParamMap& params) {
                         anyTold = true;
                         if (json) {
                             Json::Value entry;
                             entry["mac"] = mac.Text().toStdString();
                             entry["address"] = address.toStdString();
                             entry["url"] = (QStringLiteral("http://") + address).toStdString();
                             Json::Value parameters(Json::objectValue);
                             for (const auto& [key, value] : params)
                                 parameters[key.toStdString()] = value.toStdString();
                             entry["parameters"] = parameters;
                             io.out << OneLine(entry) << '\n' << Qt::flush;
                             return;
                         }
                         io.out << LoadString(2237, io.language).arg(mac.Text(), address) << '\n';
                         QString text;
                         for (const auto& [key, value] : params)
                             text += key + QLatin1Char('=') + value + QLatin1Char(';');
                         if (!text.isEmpty())
                             io.out << LoadString(2238, io.language).arg(EscapeForTerminal(text)) << '\n';
                         io.out << LoadString(2239, io.language).arg(address) << '\n' << Qt::flush;
                     });
    QObject::connect(&service, &RecoveryService::Answered, &loop, [&](const MacAddress& mac, const QString& answer) {
        if (json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["answer"] = answer.toStdString();
            io.out << OneLine(entry) << '\n' << Qt::flush;
        } else {
            io.out << LoadString(2241, io.language).arg(mac.Text(), answer) << '\n' << Qt::flush;
        }
    });
    // A bootloader refuses the password at every init, every 500 ms: said once for each of
    // the first few, and the rest summed up at the end, however many MACs a forger uses.
    QObject::connect(&service, &RecoveryService::RefusalTold, &loop, [&](const MacAddress& mac) {
        io.err << LoadString(2240, io.language).arg(mac.Text()) << '\n' << Qt::flush;
    });

    const SocketStart opened = service.Start(ready.front(), password, targets);
    NoteWaiting(service, report);
    if (!opened.opened) {
        ReportSocketError(opened.error, io);
        service.Stop();
        return kExitSocket;
    }
    if (io.progress)
        io.err << LoadString(2236, io.language) << '\n' << Qt::flush;
    RunUntil(loop, options.timeoutSeconds, running);
    const RecoveryService::Skips skips = service.Skipped();
    service.Stop();
    if (skips.repeated || skips.overRate)
        io.err << SkippedLine(skips.repeated, skips.overRate, 0, io.language) << '\n';
    if (skips.refused)
        io.err << LoadString(2345, io.language).arg(skips.refused).arg(RecoveryService::kMaxRefusalsTold) << '\n';
    if (const std::optional<int> end = AdapterEnd(report, io))
        return *end;
    if (!anyTold)
        io.err << LoadString(2242, io.language) << '\n';
    return anyTold ? kExitDone : kExitIncomplete;
}
