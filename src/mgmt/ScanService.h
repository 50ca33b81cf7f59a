#pragma once
#include "api/DeviceSessions.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"
#include "platform/AdapterWatch.h"

#include <QObject>

#include <functional>
#include <memory>

// The scan, for the window and the command line alike: the management socket on the chosen
// adapter, a probe at once and then every two seconds, and one session per device that
// answers, which fills the device's record and row. It is the socket's callback and hands
// what comes in to the sessions.
class ScanService : public QObject, public TolverinBootloaderToolUdpSocketF {
    Q_OBJECT
public:
    using SocketFactory = std::function<std::unique_ptr<TolverinBootloaderToolUdpSocket>(
        TolverinBootloaderToolUdpSocketF* callback, const MacAddress& localMac, const AdapterBinding& adapter)>;

    static constexpr int kProbePeriodMs = 2000;

    // Messages of the socket go to `messages`, diagnostics of the socket and the sessions to
    // `diagnostics`; the records' and rows' texts come in `language`. `makeSocket` makes the
    // socket at each Start; by default the management socket itself.
    ScanService(MessageBoxes& messages, Diagnostics& diagnostics, UiLanguage language, SocketFactory makeSocket = {});
    ~ScanService() override;

    // Opens the socket on the adapter whose hardware address is `localMac`, logs in to
    // devices with the user name and password given, and probes at once and then every two
    // seconds. The devices of an earlier scan stay until emptied. A socket that cannot be
    // created has said so; the scan runs regardless, and its probes do nothing until the next
    // Start. Should the adapter be lost meanwhile, AdapterLost says so.
    void Start(const AdapterBinding& adapter, const MacAddress& localMac, const QString& userName,
               const QString& password);
    // Closes the socket and ends the probes; replies no longer arrive, so every push still
    // waiting for its reply is unanswered, and the devices and rows stay as they are.
    void Stop();
    bool Scanning() const { return socket != nullptr; }

    void OnDiscoveryReply(const quint8* data, int length) override;
    void OnApiReply(const MacAddress& mac, QString request, QString reply) override;
    void OnRequestSent(const MacAddress& mac) override;
    void OnRequestFailed(const MacAddress& mac) override;

    // The devices (devMap) and their rows (Rows()); settings reach devices through
    // ApplySettings, a new scan's empty list through Clear.
    DeviceSessions sessions;
    // Open while scanning; null otherwise.
    std::unique_ptr<TolverinBootloaderToolUdpSocket> socket;

signals:
    // The open socket's adapter lost its address or its link (AdapterWatch); the scan goes on
    // until stopped.
    void AdapterLost();
    // The device list is full and a record made room for a new one; once per Start.
    void ListFull();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    SocketFactory makeSocket;
    int timerId = 0;
    std::unique_ptr<AdapterWatch> adapterWatch;
    bool toldFull = false;
};
