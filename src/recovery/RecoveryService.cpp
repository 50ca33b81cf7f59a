#include "recovery/RecoveryService.h"

#include "platform/AsyncUdpSocket.h"

#include <QTimerEvent>

#include <algorithm>

RecoveryService::RecoveryService(MessageBoxes& messages, TransportFactory makeTransport)
    : messages(messages)
    , makeTransport(std::move(makeTransport))
{
    if (!this->makeTransport)
        this->makeTransport = [] { return std::make_unique<AsyncUdpSocket>(); };
    connect(&hold, &AdapterHold::Gone, this, &RecoveryService::AdapterLost);
    connect(&hold, &AdapterHold::Changed, this, [this](AdapterWatch::State state, const QString& newAddress) {
        // A cable's link drops while its radio is off: the bootloader that answers once it is
        // back was powered up again and waits to be told anew.
        if (state == AdapterWatch::State::Ready)
            told.clear();
        emit AdapterChanged(state, newAddress);
        if (state == AdapterWatch::State::Ready && socket)
            Init();
    });
}

SocketStart RecoveryService::Start(const Adapter& adapter, const QString& password, const RecoveryTargets& targets)
{
    this->targets = targets;
    first.reset();
    answerWait.stop();
    answerWait.setSingleShot(true);
    answerWait.disconnect();
    connect(&answerWait, &QTimer::timeout, this, &RecoveryService::Done);
    told.clear();
    waiting.clear();
    waitingRanks.clear();
    initsSent = 0;
    refusalsTold.clear();
    commandsLeft = kCommandBurst;
    refilled.start();
    skips = {};
    socket = std::make_unique<TolverinBootloaderToolSocket>(this, adapter, messages, makeTransport());
    socket->SetPassword(password);
    if (targets.mac)
        socket->SetTarget(*targets.mac);
    timerId = startTimer(kInitPeriodMs);
    OnLog({2057, {}});
    // Started before the cable's link is up: the wait is said after the start.
    hold.Follow(socket->Transport());
    if (socket->CreateFailed())
        return {false, socket->Transport().LastError()};
    return {};
}

void RecoveryService::Stop()
{
    answerWait.stop();
    hold.Release();
    socket.reset();
    killTimer(timerId);
    timerId = 0;
    OnLog({2058, {}});
}

void RecoveryService::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && socket)
        Init();
    QObject::timerEvent(event);
}

void RecoveryService::Init()
{
    if (hold.Waiting())
        return;
    // Counted whether or not it left: a bootloader's rank is by the inits it was heard at.
    ++initsSent;
    // The adapter is there, but the socket may not be fit to send any more: opened anew.
    if (socket->SendInit() < 0 && !socket->CreateFailed()
        && !DatagramTransport::IsWouldBlock(socket->Transport().LastError())) {
        hold.SendFailed();
        socket->SendInit();
    }
}

void RecoveryService::OnLog(LogLine line)
{
    // The socket reports a found bootloader and at once hands it to OnDeviceInited, which
    // logs it when it is told, and otherwise only counts it.
    if (line.id == LogLine::DeviceFound)
        return;
    if (line.id == LogLine::PasswordNeeded)
        OnRefused(line.value);
    emit Logged(line);
}

bool RecoveryService::TakeCommand(bool waited)
{
    const qint64 elapsedMs = refilled.restart();
    commandsLeft = std::min<double>(kCommandBurst, commandsLeft + double(elapsedMs) * kCommandsPerSecond / 1000);
    // While forged MACs take the upper half, a bootloader that answers again finds the rest.
    if (commandsLeft < (waited ? 1 : 1 + kCommandBurst / 2))
        return false;
    commandsLeft -= 1;
    return true;
}

void RecoveryService::OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params)
{
    // Another bootloader than the target was not asked to stop; it is none of this Start's.
    if (!Targeted(mac))
        return;
    if (told.count(mac)) {
        ++skips.repeated;
        emit SkipsChanged(skips);
        return;
    }
    const bool known = waiting.count(mac) != 0;
    if (!(known ? AnsweredAgain(mac) && TakeCommand(true) : TakeCommand(false))) {
        if (!known)
            Remember(mac);
        ++skips.overRate;
        emit SkipsChanged(skips);
        return;
    }
    if (known)
        Forget(mac);
    told.insert(mac);
    emit Logged({LogLine::DeviceFound, mac.Text()});
    QString line;
    for (const auto& [key, value] : params)
        line += key + QLatin1Char('=') + value + QLatin1Char(';');
    if (!line.isEmpty())
        OnLog({LogLine::Parameters, line});
    socket->SendCommand(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}});
    OnLog({LogLine::WebServiceOpen, sourceAddress});
    if (targets.once && !first) {
        first = mac;
        answerWait.start(kOnceAnswerMs);
    }
    emit Told(mac, sourceAddress, params);
}

void RecoveryService::Remember(const MacAddress& mac)
{
    const WaitingBootloader& entry = waiting[mac] = {1, initsSent, nextHeard++};
    waitingRanks.insert(RankOf(mac, entry));
    if (int(waiting.size()) > kMaxWaiting)
        Forget(MacAddress(std::get<MacAddress>(*waitingRanks.begin())));
}

void RecoveryService::Forget(const MacAddress& mac)
{
    const auto found = waiting.find(mac);
    waitingRanks.erase(RankOf(mac, found->second));
    waiting.erase(found);
}

bool RecoveryService::AnsweredAgain(const MacAddress& mac)
{
    WaitingBootloader& entry = waiting.at(mac);
    if (entry.lastInit != initsSent) {
        waitingRanks.erase(RankOf(mac, entry));
        ++entry.inits;
        entry.lastInit = initsSent;
        waitingRanks.insert(RankOf(mac, entry));
    }
    if (entry.inits < 2)
        return false;
    // One that missed the last two inits is gone (booted, or never was): it gives way.
    while (true) {
        const MacAddress most = std::get<MacAddress>(*waitingRanks.rbegin());
        const WaitingBootloader& mostEntry = waiting.at(most);
        if (mostEntry.lastInit + 2 > initsSent)
            return mostEntry.inits <= entry.inits;
        Forget(most);
    }
}

void RecoveryService::OnRefused(const QString& macText)
{
    const std::optional<MacAddress> mac = MacAddress::Parse(macText);
    if (!mac || !Targeted(*mac))
        return;
    ++skips.refused;
    if (int(refusalsTold.size()) < kMaxRefusalsTold && refusalsTold.insert(*mac).second)
        emit RefusalTold(*mac);
}

void RecoveryService::OnDeviceSucceeded(const MacAddress& mac)
{
    OnAnswer(mac, QStringLiteral("success"));
}

void RecoveryService::OnDeviceReturn(const MacAddress& mac, const quint8*, int)
{
    OnAnswer(mac, QStringLiteral("return"));
}

void RecoveryService::OnAnswer(const MacAddress& mac, const QString& answer)
{
    if (!Targeted(mac))
        return;
    emit Answered(mac, answer);
    if (first && mac == *first) {
        answerWait.stop();
        emit Done();
    }
}
