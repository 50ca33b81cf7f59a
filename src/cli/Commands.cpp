#include "cli/Commands.h"

#include "cli/Interrupts.h"
#include "cli/TextColumns.h"
#include "devicelist/DeviceExport.h"
#include "devicelist/DeviceRowText.h"
#include "devicelist/LinkMap.h"
#include "mgmt/ScanService.h"
#include "platform/DeviceText.h"
#include "recovery/RecoveryService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <json/json.h>

#include <algorithm>
#include <cstring>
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

// Quits the loop when the service's adapter is lost; `lost` then tells so.
template <typename Service> void QuitWhenAdapterLost(Service& service, QEventLoop& loop, bool* lost)
{
    QObject::connect(&service, &Service::AdapterLost, &loop, [&loop, lost] {
        *lost = true;
        loop.quit();
    });
}

// What the command says when its adapter was lost; the exit code that goes with it.
int ReportAdapterLost(CliStreams& io)
{
    io.err << AdapterLostText(io.language) << '\n';
    return kExitSocket;
}

// Runs the loop until `done` quits it, the time-out (0: none) or an interrupt.
void RunUntil(QEventLoop& loop, int timeoutSeconds)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    // A coarse timer may fire 5 % early: three seconds of a minute's scan.
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutSeconds > 0)
        timeout.start(timeoutSeconds * 1000);
    const QMetaObject::Connection interrupt =
        QObject::connect(&Interrupts::Instance(), &Interrupts::Interrupted, &loop, &QEventLoop::quit);
    if (!Interrupts::Instance().Raised())
        loop.exec();
    QObject::disconnect(interrupt);
}

bool AllEnded(const DevMap& devices)
{
    for (const auto& [mac, device] : devices) {
        if (OutcomeOf(device) == SessionOutcome::Pending)
            return false;
    }
    return true;
}

// Quits the loop once every device found has ended its session and two probes in a row found
// no new one; `check` runs with the probes' rhythm.
void QuitWhenScanned(QTimer& check, QEventLoop& loop, const DevMap& devices)
{
    auto knownAtLastCheck = std::make_shared<size_t>(0);
    auto quietChecks = std::make_shared<int>(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop, &devices, knownAtLastCheck, quietChecks] {
        *quietChecks = devices.size() == *knownAtLastCheck ? *quietChecks + 1 : 0;
        *knownAtLastCheck = devices.size();
        if (*quietChecks >= 2 && AllEnded(devices))
            loop.quit();
    });
    check.start(ScanService::kProbePeriodMs);
}

// Starts the scan on the adapter; false, with the message written, when its socket could not be opened.
bool StartScan(ScanService& service, const AdapterChoice& adapter, const QString& user, const QString& password,
               CliStreams& io)
{
    QObject::connect(&service, &ScanService::ListFull, &service, [&service, &io] {
        io.err << (io.progress ? "\n" : "") << LoadString(2291, io.language).arg(service.Sessions().MaxDevices())
               << '\n'
               << Qt::flush;
    });
    const SocketStart opened = service.Start({adapter.interfaceIndex, adapter.address}, adapter.mac, user, password);
    if (opened.opened)
        return true;
    ReportSocketError(opened.error, io);
    service.Stop();
    return false;
}

// "found, finished" on the terminal, rewritten in place; at most ten times a second, as
// counting goes through every device.
void ShowProgress(const DevMap& devices, CliStreams& io, bool now = false)
{
    static QElapsedTimer sinceShown;
    if (!io.progress || (!now && sinceShown.isValid() && sinceShown.elapsed() < 100))
        return;
    sinceShown.start();
    int finished = 0;
    for (const auto& [mac, device] : devices)
        finished += OutcomeOf(device) == SessionOutcome::Pending ? 0 : 1;
    io.err << '\r' << LoadString(2230, io.language).arg(devices.size()).arg(finished) << Qt::flush;
}

// The last count, however soon after the one before.
void EndProgress(const DevMap& devices, CliStreams& io)
{
    ShowProgress(devices, io, true);
    if (io.progress)
        io.err << '\n' << Qt::flush;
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
    const std::vector<AdapterChoice> adapters = ListAdapters(source);
    if (options.format == OutputFormat::Json) {
        Json::Value list(Json::arrayValue);
        for (const AdapterChoice& adapter : adapters) {
            Json::Value entry;
            entry["address"] = adapter.address.toStdString();
            entry["name"] = adapter.name.toStdString();
            entry["description"] = adapter.description.toStdString();
            entry["mac"] = adapter.mac.Text().toStdString();
            list.append(entry);
        }
        io.out << JsonText(list, "  ") << '\n';
    } else {
        QString table;
        for (const AdapterChoice& adapter : adapters)
            table += adapter.address + QLatin1Char('\t') + adapter.name + QLatin1Char('\t') + adapter.description
                     + QLatin1Char('\t') + adapter.mac.Text() + QLatin1Char('\n');
        PrintTable(table, io);
    }
    return kExitDone;
}

int RunScan(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    ScanService service(io.messages, io.diagnostics);
    if (!StartScan(service, adapter, options.user, password, io))
        return kExitSocket;
    const DeviceSessions& sessions = service.Sessions();
    const DevMap& devices = sessions.Devices();
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);

    QTimer check;
    if (!options.watch)
        QuitWhenScanned(check, loop, devices);

    std::map<MacAddress, QString> lastShown;
    const auto deviceChanged = [&](const MacAddress& mac) {
        ShowProgress(devices, io);
        const devInfo* device = options.watch ? sessions.Find(mac) : nullptr;
        if (!device)
            return;
        const QString line = OneLine(ExportRecord(*device));
        if (QString& shown = lastShown[mac]; line != shown) {
            io.out << line << '\n' << Qt::flush;
            shown = line;
        }
    };
    QObject::connect(&sessions, &DeviceSessions::DeviceAdded, &loop, deviceChanged);
    QObject::connect(&sessions, &DeviceSessions::DeviceChanged, &loop, deviceChanged);

    // The list to write at the end, made as the scan goes, a quarter second's changes at a time.
    std::optional<ListExport> written;
    QTimer writing;
    if (!options.watch && options.format != OutputFormat::Text) {
        written.emplace(sessions, options.format == OutputFormat::Json ? ExportFormat::Json : ExportFormat::Csv);
        QObject::connect(&writing, &QTimer::timeout, &loop, [&] { written->Refresh(); });
        writing.start(250);
    }

    RunUntil(loop, options.watch ? 0 : options.timeoutSeconds);
    service.Stop();
    EndProgress(devices, io);
    if (options.watch)
        return adapterLost ? ReportAdapterLost(io) : kExitDone;

    std::vector<const devInfo*> listed;
    bool allFinished = true;
    for (const auto& [mac, device] : devices) {
        listed.push_back(&device);
        allFinished = allFinished && OutcomeOf(device) == SessionOutcome::Finish;
    }
    if (written) {
        io.out << QString::fromUtf8(written->Text());
    } else if (!devices.empty()) {
        // As the list shows them: the newest device on top.
        std::sort(listed.begin(), listed.end(),
                  [](const devInfo* a, const devInfo* b) { return a->serial > b->serial; });
        PrintTable(RowsText(listed, io.language, RowsFor::Terminal) + QLatin1Char('\n'), io);
    }
    if (adapterLost)
        return ReportAdapterLost(io);
    return allFinished ? kExitDone : kExitIncomplete;
}

int RunLinks(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    ScanService service(io.messages, io.diagnostics);
    if (!StartScan(service, adapter, options.user, password, io))
        return kExitSocket;
    const DevMap& devices = service.Sessions().Devices();
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);
    QTimer check;
    QuitWhenScanned(check, loop, devices);
    QObject::connect(&service.Sessions(), &DeviceSessions::DeviceChanged, &loop, [&] { ShowProgress(devices, io); });
    RunUntil(loop, options.timeoutSeconds);
    service.Stop();
    EndProgress(devices, io);

    const LinkMap map = MapLinks(devices);
    if (options.format == OutputFormat::Json)
        io.out << JsonText(LinkMapJson(map), "  ") << '\n';
    else
        PrintTable(LinkMapText(map, io.language), io);
    if (adapterLost)
        return ReportAdapterLost(io);
    return map.notRead.empty() ? kExitDone : kExitIncomplete;
}

int RunConfigure(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    ScanService service(io.messages, io.diagnostics);
    if (!StartScan(service, adapter, options.user, password, io))
        return kExitSocket;
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);
    const DevMap& devices = service.Sessions().Devices();
    QObject::connect(&service.Sessions(), &DeviceSessions::DeviceChanged, &loop, [&] { ShowProgress(devices, io); });
    QObject::connect(&service, &ScanService::ConfigureEnded, &loop, &QEventLoop::quit);
    service.Configure(SettingsTexts(options));
    if (!service.ConfigureDone())
        RunUntil(loop, options.timeoutSeconds);
    // A push still waiting for its reply is unanswered once the socket has closed.
    service.Stop();
    EndProgress(devices, io);

    using Result = ScanService::PushResult;
    static const std::map<Result, std::pair<const char*, int>> kResults = {
        {Result::Answered, {"answered", 2231}}, {Result::Unanswered, {"unanswered", 2285}},
        {Result::Error, {"error", 2232}},       {Result::Deny, {"deny", 2233}},
        {Result::Pending, {"pending", 2235}},   {Result::NotFound, {"not found", 2234}},
    };
    bool allDone = true;
    Json::Value results(Json::arrayValue);
    QString table;
    for (const MacAddress& mac : options.macs) {
        const Result outcome = service.ConfigureResult(mac);
        const auto [name, id] = kResults.at(outcome);
        allDone = allDone && outcome == Result::Answered;
        if (options.format == OutputFormat::Json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["result"] = name;
            results.append(entry);
        } else {
            table += mac.Text() + QLatin1Char('\t') + LoadString(id, io.language) + QLatin1Char('\n');
        }
    }
    if (options.format == OutputFormat::Json)
        io.out << JsonText(results, "  ") << '\n';
    else
        PrintTable(table, io);
    if (adapterLost)
        return ReportAdapterLost(io);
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

int RunRecover(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    // The window refuses it at Start with the same words; the bootloader would never answer.
    if (password.toUtf8().size() > TolverinBootloaderToolSocket::kMaxPasswordBytes) {
        io.err << LoadString(2061, io.language) << '\n';
        return kExitUsage;
    }
    RecoveryService service(io.messages);
    RecoveryTargets targets;
    if (!options.macs.empty())
        targets.mac = options.macs.front();
    targets.once = options.once;
    const bool json = options.format == OutputFormat::Json;
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);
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
    // A bootloader refuses the password at every init, every 500 ms: said once for each.
    std::set<QString> refused;
    QObject::connect(&service, &RecoveryService::Logged, &loop, [&](const LogLine& line) {
        if (line.id == LogLine::PasswordNeeded && (!targets.mac || line.value == targets.mac->Text())
            && refused.insert(line.value).second)
            io.err << LoadString(2240, io.language).arg(line.value) << '\n' << Qt::flush;
    });

    const SocketStart opened = service.Start({adapter.interfaceIndex, adapter.address}, password, targets);
    if (!opened.opened) {
        ReportSocketError(opened.error, io);
        service.Stop();
        return kExitSocket;
    }
    if (io.progress)
        io.err << LoadString(2236, io.language) << '\n' << Qt::flush;
    RunUntil(loop, options.timeoutSeconds);
    const RecoveryService::Skips skips = service.Skipped();
    service.Stop();
    if (skips.repeated || skips.overRate)
        io.err << SkippedLine(skips.repeated, skips.overRate, 0, io.language) << '\n';
    if (adapterLost)
        return ReportAdapterLost(io);
    if (!anyTold)
        io.err << LoadString(2242, io.language) << '\n';
    return anyTold ? kExitDone : kExitIncomplete;
}
