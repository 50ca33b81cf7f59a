#include "recovery/RecoveryService.h"

#include <QTimerEvent>

void RecoveryService::Start(const AdapterBinding& adapter, const QString& password)
{
    socket = std::make_unique<TolverinBootloaderToolSocket>(this, adapter, messages);
    if (!password.isEmpty())
        socket->password = password;
    adapterWatch = AdapterWatch::Of(*socket);
    if (adapterWatch)
        connect(adapterWatch.get(), &AdapterWatch::Lost, this, &RecoveryService::AdapterLost);
    timerId = startTimer(kInitPeriodMs);
    OnLog({2057, {}});
}

void RecoveryService::Stop()
{
    adapterWatch.reset();
    socket.reset();
    killTimer(timerId);
    timerId = 0;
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
    emit Logged(line);
}

void RecoveryService::OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params)
{
    QString line;
    for (const auto& [key, value] : params)
        line += key + QLatin1Char('=') + value + QLatin1Char(';');
    if (!line.isEmpty())
        OnLog({LogLine::Parameters, line});
    socket->SendCommand(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}});
    OnLog({LogLine::WebServiceOpen, sourceAddress});
}

void RecoveryService::OnDeviceReturn(const MacAddress&, const quint8*, int)
{
}
