#pragma once
#include "platform/AdapterWatch.h"
#include "recovery/TolverinBootloaderToolSocket.h"

#include <QObject>

#include <memory>

// Recovery, for the window and the command line alike: while started, the bootloader init
// goes out every 500 ms; every bootloader that answers is told to open its web service. It is
// the socket's callback, and what happens comes out as log lines.
class RecoveryService : public QObject, public TolverinBootloaderToolSocketF {
    Q_OBJECT
public:
    static constexpr int kInitPeriodMs = 500;

    // The socket's messages go to `messages`.
    explicit RecoveryService(MessageBoxes& messages)
        : messages(messages)
    {
    }

    // Opens the socket on the adapter (no address: any adapter) and broadcasts the init, with
    // the password when there is one, every 500 ms; logs "Service started". A socket that
    // cannot be created has said so; the service runs regardless and sends nothing until the
    // next Start. Should the adapter be lost meanwhile, AdapterLost says so.
    void Start(const AdapterBinding& adapter, const QString& password);
    // Closes the socket and ends the init; logs "Service exited".
    void Stop();
    bool Running() const { return socket != nullptr; }

    void OnLog(LogLine line) override;
    // Logs the bootloader's parameters, tells it to open its web service ("mode=httpd") and
    // logs where that service is.
    void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) override;
    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override;

    // Open while started; null otherwise.
    std::unique_ptr<TolverinBootloaderToolSocket> socket;

signals:
    // Every line, the socket's and the service's own, in order.
    void Logged(const LogLine& line);
    // The open socket's adapter lost its address or its link (AdapterWatch); the service goes
    // on until stopped.
    void AdapterLost();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    MessageBoxes& messages;
    int timerId = 0;
    std::unique_ptr<AdapterWatch> adapterWatch;
};
