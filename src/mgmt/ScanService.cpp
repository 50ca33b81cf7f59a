#include "mgmt/ScanService.h"

#include "config/WirelessSettings.h"
#include "platform/AsyncUdpSocket.h"
#include "platform/InterfaceAddresses.h"

#include <QTimerEvent>

#include <utility>

QString ScanService::SettingsText(const NetworkSettings& settings)
{
    return BuildNetworkSettings(settings);
}

QString ScanService::SettingsText(const WirelessChoices& choices)
{
    // An entry that begins with a blank is the dialog's "don't modify", in any language.
    const auto entry = [](const QString& choice) { return choice.isEmpty() ? QStringLiteral(" ") : choice; };
    return BuildWirelessSettings(entry(choices.txPower), entry(choices.bandwidth), entry(choices.distance));
}

ScanService::ScanService(MessageBoxes& messages, Diagnostics& diagnostics, SocketFactory makeSocket)
    : sessions(diagnostics)
    , makeSocket(std::move(makeSocket))
{
    connect(&sessions, &DeviceSessions::DeviceRemoved, this, [this] {
        if (!std::exchange(toldFull, true))
            emit ListFull();
    });
    connect(&sessions, &DeviceSessions::DeviceAdded, this, &ScanService::AdvanceTarget);
    connect(&sessions, &DeviceSessions::DeviceChanged, this, &ScanService::AdvanceTarget);
    connect(&hold, &AdapterHold::Gone, this, &ScanService::AdapterLost);
    connect(&hold, &AdapterHold::Changed, this, [this](AdapterWatch::State state, const QString& newAddress) {
        emit AdapterChanged(state, newAddress);
        // Sessions under way pick up again as after a lost reply: the devices answer the probe.
        if (state == AdapterWatch::State::Ready && socket)
            Probe();
    });
    if (!this->makeSocket) {
        this->makeSocket = [&messages, &diagnostics](TolverinBootloaderToolUdpSocketF* callback,
                                                     const MacAddress& localMac, const Adapter& adapter) {
            return std::make_unique<TolverinBootloaderToolUdpSocket>(
                callback, localMac, adapter, std::make_unique<AsyncUdpSocket>(), messages, diagnostics);
        };
    }
}

ScanService::~ScanService()
{
    // A scan still running ends with the service: the socket goes before the sessions it feeds.
    Stop();
}

SocketStart ScanService::Start(const Adapter& adapter, const QString& userName, const QString& password)
{
    sessions.SetLogin(userName, password);
    sessions.SetAdapter(InterfaceName(adapter.interfaceIndex));
    toldFull = false;
    // A new scan forgets the devices a configure still waited for.
    targets.clear();
    socket = makeSocket(this, adapter.mac, adapter);
    sessions.SetSink(socket.get());
    hold.Follow(socket->Transport());
    // Precise: a coarse timer may run five percent off at each tick, and front ends that
    // count probes to end a scan would end it that much off.
    timerId = startTimer(kProbePeriodMs, Qt::PreciseTimer);
    Probe();
    if (socket->CreateFailed())
        return {false, socket->Transport().LastError()};
    return {};
}

void ScanService::Stop()
{
    sessions.SetSink(nullptr);
    hold.Release();
    socket.reset();
    sessions.GiveUpPushes();
    if (timerId)
        killTimer(timerId);
    timerId = 0;
}

bool ScanService::Push(const MacAddress& mac, const QString& settings)
{
    return sessions.ApplySettings(mac, settings);
}

void ScanService::Configure(const std::map<MacAddress, QString>& settingsByMac)
{
    targets.clear();
    for (const auto& [mac, settings] : settingsByMac)
        targets.emplace(mac, Target{TargetStep::NotFound, settings});
    configureEnded = false;
    for (const auto& [mac, settings] : settingsByMac)
        AdvanceTarget(mac);
    CheckConfigureEnded();
}

void ScanService::Configure(const std::vector<MacAddress>& macs, const QString& settings)
{
    std::map<MacAddress, QString> settingsByMac;
    for (const MacAddress& mac : macs)
        settingsByMac.emplace(mac, settings);
    Configure(settingsByMac);
}

void ScanService::AdvanceTarget(const MacAddress& mac)
{
    const auto target = targets.find(mac);
    if (target == targets.end())
        return;
    // Once stopped, what was not pushed is not pushed.
    if (const devInfo* device = sessions.Find(mac); device && socket) {
        TargetStep& step = target->second.step;
        if (step == TargetStep::NotFound)
            step = TargetStep::FirstSession;
        // Settings handed to a device in the middle of its first session would start it
        // again; they wait until it has ended, however it ended.
        if (step == TargetStep::FirstSession && OutcomeOf(*device) != SessionOutcome::Pending) {
            step = TargetStep::Pushing;
            Push(mac, target->second.settings);
        }
    }
    CheckConfigureEnded();
}

void ScanService::CheckConfigureEnded()
{
    if (configureEnded)
        return;
    for (const auto& [targetMac, target] : targets) {
        const PushResult result = ConfigureResult(targetMac);
        if (result == PushResult::Pending || result == PushResult::NotFound)
            return;
    }
    configureEnded = true;
    emit ConfigureEnded();
}

ScanService::PushResult ScanService::ConfigureResult(const MacAddress& mac) const
{
    const auto target = targets.find(mac);
    const devInfo* device = sessions.Find(mac);
    if (target == targets.end() || target->second.step == TargetStep::NotFound || !device)
        return PushResult::NotFound;
    if (target->second.step != TargetStep::Pushing)
        return PushResult::Pending;
    switch (device->push) {
    case PushOutcome::None:
        break;
    case PushOutcome::Answered:
        return PushResult::Answered;
    case PushOutcome::Unanswered:
        return PushResult::Unanswered;
    case PushOutcome::Applied:
        return PushResult::Applied;
    case PushOutcome::NotApplied:
        return PushResult::NotApplied;
    case PushOutcome::Unconfirmed:
        return PushResult::Unconfirmed;
    case PushOutcome::Gone:
        return PushResult::Gone;
    }
    if (device->proof.active || device->pushSentAt)
        return PushResult::Pending;
    // Ended refused or in error before its dev/set went out, or before its read-back read.
    switch (OutcomeOf(*device)) {
    case SessionOutcome::Error:
        return PushResult::Error;
    case SessionOutcome::Deny:
        return PushResult::Deny;
    default:
        return PushResult::Pending;
    }
}

void ScanService::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && socket) {
        // The probes' rhythm is fine enough to tell a push unanswered.
        sessions.ExpirePushes();
        Probe();
    }
    QObject::timerEvent(event);
}

void ScanService::Probe()
{
    if (hold.Waiting())
        return;
    int sent = socket->SendProbe();
    // The adapter is there, but the socket may not be fit to send any more: opened anew.
    if (sent < 0 && !socket->CreateFailed() && !DatagramTransport::IsWouldBlock(socket->Transport().LastError())) {
        hold.SendFailed();
        sent = socket->SendProbe();
    }
    if (sent >= 0)
        ++probesSent;
}

void ScanService::OnDiscoveryReply(const quint8* data, int length)
{
    sessions.OnDiscoveryReply(data, length);
}

void ScanService::OnApiReply(const MacAddress& mac, QByteArray, QByteArrayView reply)
{
    sessions.OnApiReply(mac, reply);
}

void ScanService::OnRequestSent(const MacAddress& mac)
{
    sessions.OnRequestSent(mac);
}

LateReply ScanService::OnReplyLate(const MacAddress& mac)
{
    return sessions.OnReplyLate(mac);
}
