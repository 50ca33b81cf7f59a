#include "cli/Commands.h"

#include "api/DeviceExport.h"
#include "cli/Interrupts.h"
#include "config/NetworkSettings.h"
#include "config/WirelessSettings.h"
#include "mgmt/ScanService.h"
#include "platform/DeviceText.h"
#include "recovery/RecoveryService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <json/json.h>

#include <cstring>
#include <map>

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

// False, with the message written, when the service's socket could not be opened.
template <typename Service> bool SocketOpened(const Service& service, CliStreams& io)
{
    if (service.socket && !service.socket->CreateFailed())
        return true;
    const int error = service.socket ? service.socket->Transport().LastError() : 0;
    io.err << LoadString(2226, io.language).arg(QString::fromLocal8Bit(std::strerror(error))) << '\n';
    return false;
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
        if (DeviceStatus(device) == ExportStatus::Pending)
            return false;
    }
    return true;
}

// What became of the settings pushed to one device.
enum class ConfigureResult { Answered, Unanswered, Error, Deny, Pending, NotFound };

// Starts the scan on the adapter; false, with the message written, when its socket could not be opened.
bool StartScan(ScanService& service, const AdapterChoice& adapter, const QString& user, const QString& password,
               CliStreams& io)
{
    QObject::connect(&service, &ScanService::ListFull, &service, [&service, &io] {
        io.err << (io.progress ? "\n" : "") << LoadString(2291, io.language).arg(service.sessions.maxDevices) << '\n'
               << Qt::flush;
    });
    service.Start({adapter.interfaceIndex, adapter.address}, adapter.mac, user, password);
    if (SocketOpened(service, io))
        return true;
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
        finished += DeviceStatus(device) == ExportStatus::Pending ? 0 : 1;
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

QString SettingsText(const CliOptions& options, UiLanguage language)
{
    if (options.command == CliCommand::ConfigureNetwork)
        return BuildNetworkSettings(options.network);
    const QString unchanged = LoadString(2150, language);
    return BuildWirelessSettings(options.txPower.isEmpty() ? unchanged : options.txPower,
                                 options.bandwidth.isEmpty() ? unchanged : options.bandwidth,
                                 options.distance.isEmpty() ? unchanged : options.distance);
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
        for (const AdapterChoice& adapter : adapters)
            io.out << adapter.address << '\t' << adapter.name << '\t' << adapter.description << '\t'
                   << adapter.mac.Text() << '\n';
    }
    return kExitDone;
}

int RunScan(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    ScanService service(io.messages, io.diagnostics, io.language);
    if (!StartScan(service, adapter, options.user, password, io))
        return kExitSocket;
    const DevMap& devices = service.sessions.devMap;
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);

    // Done once every device found has ended its session and two probes in a row found no
    // new one; the check runs with the probes' rhythm.
    size_t knownAtLastCheck = 0;
    int quietChecks = 0;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        quietChecks = devices.size() == knownAtLastCheck ? quietChecks + 1 : 0;
        knownAtLastCheck = devices.size();
        if (!options.watch && quietChecks >= 2 && AllEnded(devices))
            loop.quit();
    });
    check.start(ScanService::kProbePeriodMs);

    const DeviceRowModel& rows = service.sessions.Rows();
    std::map<MacAddress, QString> lastShown;
    const auto rowsChanged = [&](int first, int last) {
        ShowProgress(devices, io);
        if (!options.watch)
            return;
        for (int row = first; row <= last; ++row) {
            const std::optional<MacAddress> mac = MacAddress::Parse(rows.index(row, 0).data().toString());
            const auto device = mac ? devices.find(*mac) : devices.end();
            if (device == devices.end())
                continue;
            const QString line = OneLine(ExportRecord(device->second));
            if (QString& shown = lastShown[device->first]; line != shown) {
                io.out << line << '\n' << Qt::flush;
                shown = line;
            }
        }
    };
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, &loop,
                     [&](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from.row(), to.row()); });
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, &loop,
                     [&](const QModelIndex&, int first, int last) { rowsChanged(first, last); });

    RunUntil(loop, options.watch ? 0 : options.timeoutSeconds);
    service.Stop();
    EndProgress(devices, io);
    if (options.watch)
        return adapterLost ? ReportAdapterLost(io) : kExitDone;

    std::vector<const devInfo*> listed;
    bool allFinished = true;
    for (const auto& [mac, device] : devices) {
        listed.push_back(&device);
        allFinished = allFinished && DeviceStatus(device) == ExportStatus::Finish;
    }
    if (options.format == OutputFormat::Json)
        io.out << QString::fromUtf8(ExportJson(listed));
    else if (options.format == OutputFormat::Csv)
        io.out << QString::fromUtf8(ExportCsv(listed));
    else if (!devices.empty())
        io.out << RowsText(
            rows,
            [&] {
                QList<int> all;
                for (int row = 0; row < rows.rowCount(); ++row)
                    all << row;
                return all;
            }(),
            RowsFor::Terminal)
               << '\n';
    if (adapterLost)
        return ReportAdapterLost(io);
    return allFinished ? kExitDone : kExitIncomplete;
}

int RunConfigure(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    const QString settings = SettingsText(options, io.language);
    ScanService service(io.messages, io.diagnostics, io.language);
    if (!StartScan(service, adapter, options.user, password, io))
        return kExitSocket;

    // Each device is found, finishes the session its discovery started, is handed the
    // settings as a Config press would, and has its push answered or unanswered, or ends the
    // session that was to push them before its dev/set (refused, or in error).
    enum class Step { NotFound, FirstSession, Pushing };
    std::map<MacAddress, Step> wanted;
    for (const MacAddress& mac : options.macs)
        wanted[mac];
    const auto outcomeOf = [&](const MacAddress& mac) {
        const auto found = service.sessions.devMap.find(mac);
        if (wanted[mac] == Step::NotFound || found == service.sessions.devMap.end())
            return ConfigureResult::NotFound;
        const devInfo& device = found->second;
        if (wanted[mac] == Step::Pushing) {
            if (device.push == PushOutcome::Answered)
                return ConfigureResult::Answered;
            if (device.push == PushOutcome::Unanswered)
                return ConfigureResult::Unanswered;
            if (!device.pushSentAt && DeviceStatus(device) == ExportStatus::Error)
                return ConfigureResult::Error;
            if (!device.pushSentAt && DeviceStatus(device) == ExportStatus::Deny)
                return ConfigureResult::Deny;
        }
        return ConfigureResult::Pending;
    };
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        bool allEnded = true;
        for (auto& [mac, step] : wanted) {
            const auto found = service.sessions.devMap.find(mac);
            if (found != service.sessions.devMap.end()) {
                if (step == Step::NotFound)
                    step = Step::FirstSession;
                if (step == Step::FirstSession && DeviceStatus(found->second) != ExportStatus::Pending) {
                    service.sessions.ApplySettings(mac, settings);
                    step = Step::Pushing;
                }
            }
            const ConfigureResult outcome = outcomeOf(mac);
            allEnded = allEnded && outcome != ConfigureResult::Pending && outcome != ConfigureResult::NotFound;
        }
        ShowProgress(service.sessions.devMap, io);
        if (allEnded)
            loop.quit();
    });
    check.start(50);
    RunUntil(loop, options.timeoutSeconds);
    // A push still waiting for its reply is unanswered once the socket has closed.
    service.Stop();
    EndProgress(service.sessions.devMap, io);

    static const std::map<ConfigureResult, std::pair<const char*, int>> kResults = {
        {ConfigureResult::Answered, {"answered", 2231}}, {ConfigureResult::Unanswered, {"unanswered", 2285}},
        {ConfigureResult::Error, {"error", 2232}},       {ConfigureResult::Deny, {"deny", 2233}},
        {ConfigureResult::Pending, {"pending", 2235}},   {ConfigureResult::NotFound, {"not found", 2234}},
    };
    bool allDone = true;
    Json::Value results(Json::arrayValue);
    for (const MacAddress& mac : options.macs) {
        const ConfigureResult outcome = outcomeOf(mac);
        const auto [name, id] = kResults.at(outcome);
        allDone = allDone && outcome == ConfigureResult::Answered;
        if (options.format == OutputFormat::Json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["result"] = name;
            results.append(entry);
        } else {
            io.out << mac.Text() << '\t' << LoadString(id, io.language) << '\n';
        }
    }
    if (options.format == OutputFormat::Json) {
        io.out << JsonText(results, "  ") << '\n';
    }
    if (adapterLost)
        return ReportAdapterLost(io);
    return allDone ? kExitDone : kExitIncomplete;
}

namespace {

// The recovery service as the command line runs it: with a target, only that bootloader is
// commanded (the others were not asked to stop either); each one commanded and each answer
// is reported.
class CliRecovery : public RecoveryService {
public:
    using RecoveryService::RecoveryService;
    std::optional<MacAddress> target;
    std::function<void(const MacAddress& mac, const QString& address, const ParamMap& params)> commanded;
    std::function<void(const MacAddress& mac, const char* answer)> answered;

    void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) override
    {
        if (target && mac != *target)
            return;
        RecoveryService::OnDeviceInited(mac, sourceAddress, params);
    }
    void OnDeviceSucceeded(const MacAddress& mac) override { answered(mac, "success"); }
    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override
    {
        RecoveryService::OnDeviceReturn(mac, data, length);
        answered(mac, "return");
    }

protected:
    void Commanded(const MacAddress& mac, const QString& sourceAddress, const ParamMap& params) override
    {
        commanded(mac, sourceAddress, params);
    }
};

} // namespace

int RunRecover(const CliOptions& options, const AdapterChoice& adapter, const QString& password, CliStreams& io)
{
    // The window refuses it at Start with the same words; the bootloader would never answer.
    if (password.toUtf8().size() > TolverinBootloaderToolSocket::kMaxPasswordBytes) {
        io.err << LoadString(2061, io.language) << '\n';
        return kExitUsage;
    }
    CliRecovery service(io.messages);
    if (!options.macs.empty())
        service.target = options.macs.front();
    const bool json = options.format == OutputFormat::Json;
    QEventLoop loop;
    bool adapterLost = false;
    QuitWhenAdapterLost(service, loop, &adapterLost);
    QTimer afterCommand;
    afterCommand.setSingleShot(true);
    QObject::connect(&afterCommand, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::optional<MacAddress> first;
    bool anyCommanded = false;

    service.commanded = [&](const MacAddress& mac, const QString& address, const ParamMap& params) {
        anyCommanded = true;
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
        } else {
            io.out << LoadString(2237, io.language).arg(mac.Text(), address) << '\n';
            QString text;
            for (const auto& [key, value] : params)
                text += key + QLatin1Char('=') + value + QLatin1Char(';');
            if (!text.isEmpty())
                io.out << LoadString(2238, io.language).arg(EscapeForTerminal(text)) << '\n';
            io.out << LoadString(2239, io.language).arg(address) << '\n' << Qt::flush;
        }
        // With --once the first one is the one; its answer may follow within five seconds.
        if (options.once && !first) {
            first = mac;
            afterCommand.start(5000);
        }
    };
    service.answered = [&](const MacAddress& mac, const char* answer) {
        if (service.target && mac != *service.target)
            return;
        if (json) {
            Json::Value entry;
            entry["mac"] = mac.Text().toStdString();
            entry["answer"] = answer;
            io.out << OneLine(entry) << '\n' << Qt::flush;
        } else {
            io.out << LoadString(2241, io.language).arg(mac.Text(), QString::fromLatin1(answer)) << '\n' << Qt::flush;
        }
        if (first && mac == *first)
            loop.quit();
    };
    QObject::connect(&service, &RecoveryService::Logged, &loop, [&](const LogLine& line) {
        if (line.id == LogLine::PasswordNeeded && (!service.target || line.value == service.target->Text()))
            io.err << LoadString(2240, io.language).arg(line.value) << '\n' << Qt::flush;
    });

    service.Start({adapter.interfaceIndex, adapter.address}, password);
    if (!SocketOpened(service, io)) {
        service.Stop();
        return kExitSocket;
    }
    if (service.target)
        service.socket->SetTarget(*service.target);
    if (io.progress)
        io.err << LoadString(2236, io.language) << '\n' << Qt::flush;
    RunUntil(loop, options.timeoutSeconds);
    const bool commandedOne = anyCommanded;
    const RecoveryService::Skips skips = service.Skipped();
    service.Stop();
    if (skips.repeated || skips.overRate)
        io.err << SkippedLine(skips.repeated, skips.overRate, 0, io.language) << '\n';
    if (adapterLost)
        return ReportAdapterLost(io);
    if (!commandedOne)
        io.err << LoadString(2242, io.language) << '\n';
    return commandedOne ? kExitDone : kExitIncomplete;
}
