#include "mgmt/ScanService.h"

#include "platform/AsyncUdpSocket.h"

#include <QTimerEvent>

#include <utility>

ScanService::ScanService(MessageBoxes& messages, Diagnostics& diagnostics, UiLanguage language,
                         SocketFactory makeSocket)
    : sessions(language, diagnostics)
    , makeSocket(std::move(makeSocket))
{
    sessions.onRoomMade = [this] {
        if (!std::exchange(toldFull, true))
            emit ListFull();
    };
    if (!this->makeSocket) {
        this->makeSocket = [&messages, &diagnostics](TolverinBootloaderToolUdpSocketF* callback,
                                                     const MacAddress& localMac, const AdapterBinding& adapter) {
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

void ScanService::Start(const AdapterBinding& adapter, const MacAddress& localMac, const QString& userName,
                        const QString& password)
{
    sessions.userName = userName;
    sessions.password = password;
    toldFull = false;
    socket = makeSocket(this, localMac, adapter);
    sessions.sink = socket.get();
    adapterWatch = AdapterWatch::Of(socket->Transport());
    if (adapterWatch)
        connect(adapterWatch.get(), &AdapterWatch::Lost, this, &ScanService::AdapterLost);
    timerId = startTimer(kProbePeriodMs);
    socket->SendProbe();
}

void ScanService::Stop()
{
    sessions.sink = nullptr;
    adapterWatch.reset();
    socket.reset();
    sessions.GiveUpPushes();
    if (timerId)
        killTimer(timerId);
    timerId = 0;
}

void ScanService::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && socket) {
        // The probes' rhythm is fine enough to tell a push unanswered.
        sessions.ExpirePushes();
        socket->SendProbe();
    }
    QObject::timerEvent(event);
}

void ScanService::OnDiscoveryReply(const quint8* data, int length)
{
    sessions.OnDiscoveryReply(data, length);
}

void ScanService::OnApiReply(const MacAddress& mac, QString request, QString reply)
{
    sessions.OnApiReply(mac, std::move(request), std::move(reply));
}

void ScanService::OnRequestSent(const MacAddress& mac)
{
    sessions.OnRequestSent(mac);
}

void ScanService::OnRequestFailed(const MacAddress& mac)
{
    sessions.OnRequestFailed(mac);
}
