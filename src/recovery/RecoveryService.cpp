/*
 * Runs the recovery exchange: a timer broadcasts the init, and replies come back through the
 * socket's callbacks. An init answer passes the target check, the told set and the command ration
 * before it is logged and answered with a command. Start resets the counts and sets, so Skipped()
 * can still be read after Stop.
 */
#include "recovery/RecoveryService.h"

#include "platform/AsyncUdpSocket.h"

#include <QTimerEvent>

#include <algorithm>

RecoveryService::RecoveryService(MessageBoxes& messages, TransportFactory makeTransport)
    : messages(messages)
    , makeTransport(std::move(makeTransport))
{
    // The parameter of the same name has been moved from, hence this->.
    if (!this->makeTransport)
        this->makeTransport = [] { return std::make_unique<AsyncUdpSocket>(); };
}

SocketStart RecoveryService::Start(const Adapter& adapter, const QString& password, const RecoveryTargets& targets)
{
    this->targets = targets;
    first.reset();
    answerWait.stop();
    answerWait.setSingleShot(true);
    // Without this, each further Start would add a connection and one timeout would emit Done
    // several times.
    answerWait.disconnect();
    connect(&answerWait, &QTimer::timeout, this, &RecoveryService::Done);
    told.clear();
    waiting.clear();
    waitingOrder.clear();
    commandsLeft = kCommandBurst;
    refilled.start();
    skips = {};
    socket = std::make_unique<TolverinBootloaderToolSocket>(this, adapter, messages, makeTransport());
    socket->SetPassword(password);
    if (targets.mac)
        socket->SetTarget(*targets.mac);
    adapterWatch = AdapterWatch::Of(socket->Transport());
    if (adapterWatch)
        connect(adapterWatch.get(), &AdapterWatch::Lost, this, &RecoveryService::AdapterLost);
    timerId = startTimer(kInitPeriodMs);
    OnLog({2057, {}});
    if (socket->CreateFailed())
        return {false, socket->Transport().LastError()};
    return {};
}

void RecoveryService::Stop()
{
    answerWait.stop();
    adapterWatch.reset();
    socket.reset();
    killTimer(timerId);
    timerId = 0;
    // Logged once the socket is gone: Running() is then false, so the page appends this below its
    // line of skipped answers, not above it.
    OnLog({2058, {}});
}

void RecoveryService::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && socket)
        socket->SendInit();
    QObject::timerEvent(event);
}

void RecoveryService::OnLog(LogLine line)
{
    // The socket reports a found bootloader and at once hands it to OnDeviceInited, which
    // logs it when it is told, and otherwise only counts it.
    if (line.id == LogLine::DeviceFound)
        return;
    emit Logged(line);
}

// Refills by the time since the last call, fractions included: 50 ms bring 50 * 20 / 1000 = 1
// command, capped at 20. A new MAC needs 11 left, so a full ration serves ten newcomers at once
// and keeps ten for those that waited, who need just 1.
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
    // Checked before the ration, so a repeated answer costs no command.
    if (told.count(mac)) {
        ++skips.repeated;
        emit SkipsChanged(skips);
        return;
    }
    const bool waited = waiting.erase(mac) > 0;
    if (!TakeCommand(waited)) {
        if (waiting.insert(mac).second) {
            waitingOrder.push_back(mac);
            if (int(waitingOrder.size()) > kMaxWaiting) {
                waiting.erase(waitingOrder.front());
                waitingOrder.pop_front();
            }
        }
        ++skips.overRate;
        emit SkipsChanged(skips);
        return;
    }
    told.insert(mac);
    // Emitted directly, since OnLog drops DeviceFound.
    emit Logged({LogLine::DeviceFound, mac.Text()});
    QString line;
    for (const auto& [key, value] : params)
        line += key + QLatin1Char('=') + value + QLatin1Char(';');
    if (!line.isEmpty())
        OnLog({LogLine::Parameters, line});
    socket->SendCommand(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}});
    OnLog({LogLine::WebServiceOpen, sourceAddress});
    // Later bootloaders are told too, but do not restart the wait.
    if (targets.once && !first) {
        first = mac;
        answerWait.start(kOnceAnswerMs);
    }
    emit Told(mac, sourceAddress, params);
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
    // Other bootloaders' answers are reported without ending the wait. It is stopped first, so
    // that the timeout does not emit Done as well.
    if (first && mac == *first) {
        answerWait.stop();
        emit Done();
    }
}
