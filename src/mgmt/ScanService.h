#pragma once
#include "api/DeviceSessions.h"
#include "config/NetworkSettings.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"
#include "platform/AdapterWatch.h"
#include "platform/SocketStart.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The scan, for the window and the command line alike: the management socket on the chosen
// adapter, a probe at once and then every two seconds, and one session per device that
// answers, which fills the device's record. It is the socket's callback and hands what comes
// in to the sessions, whose records and change notifications front ends read (Sessions()).
class ScanService : public QObject, public TolverinBootloaderToolUdpSocketF {
    Q_OBJECT
public:
    using SocketFactory = std::function<std::unique_ptr<TolverinBootloaderToolUdpSocket>(
        TolverinBootloaderToolUdpSocketF* callback, const MacAddress& localMac, const Adapter& adapter)>;

    static constexpr int kProbePeriodMs = 2000;

    // What became of the settings a configure pushed to one device: its dev/set had a reply
    // or none in time; the session that was to push them ended refused or in error before
    // its dev/set; still under way; never found.
    enum class PushResult { Answered, Unanswered, Error, Deny, Pending, NotFound };

    // The Config Wireless dialog's three choices; an empty one keeps the device's value.
    struct WirelessChoices {
        QString txPower;
        QString bandwidth;
        QString distance;
    };
    // The settings texts a configure pushes: byte for byte what the Config Network and Config
    // Wireless dialogs build for the same choices.
    static QString SettingsText(const NetworkSettings& settings);
    static QString SettingsText(const WirelessChoices& choices);

    // The socket's own messages go to `messages`, diagnostics of the socket and the sessions
    // to `diagnostics`. `makeSocket` makes the socket at each Start; by default the
    // management socket itself.
    ScanService(MessageBoxes& messages, Diagnostics& diagnostics, SocketFactory makeSocket = {});
    ~ScanService() override;

    // Opens the socket on the adapter, its hardware address the datagrams' source, logs in to
    // devices with the user name and password given, and probes at once and then every two
    // seconds. The devices of an earlier scan stay until emptied. A socket that could not be
    // opened leaves the scan running regardless, its probes doing nothing until the next
    // Start. Should the adapter be lost meanwhile, AdapterLost says so.
    SocketStart Start(const Adapter& adapter, const QString& userName, const QString& password);
    // Closes the socket and ends the probes; replies no longer arrive, so every push still
    // waiting for its reply is unanswered, and the devices stay as they are.
    void Stop();
    bool Scanning() const { return socket != nullptr; }

    // Pushes to each device of `settingsByMac` its own settings text as a Config press would,
    // once the device is found and the session its discovery started has ended;
    // ConfigureEnded once every one has its result.
    void Configure(const std::map<MacAddress, QString>& settingsByMac);
    // The same settings text to each of `targets`.
    void Configure(const std::vector<MacAddress>& targets, const QString& settings);
    PushResult ConfigureResult(const MacAddress& mac) const;
    bool ConfigureDone() const { return configureEnded; }

    // The devices' records, their change notifications, and the settings a Config press
    // hands to devices (ApplySettings).
    DeviceSessions& Sessions() { return sessions; }
    const DeviceSessions& Sessions() const { return sessions; }
    // Open while scanning; null otherwise.
    TolverinBootloaderToolUdpSocket* Socket() const { return socket.get(); }

    void OnDiscoveryReply(const quint8* data, int length) override;
    void OnApiReply(const MacAddress& mac, QString request, QByteArrayView reply) override;
    void OnRequestSent(const MacAddress& mac) override;

signals:
    // The open socket's adapter lost its address or its link (AdapterWatch); the scan goes on
    // until stopped.
    void AdapterLost();
    // The device list is full and a record made room for a new one; once per Start.
    void ListFull();
    // Every target of Configure has its result.
    void ConfigureEnded();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Where a configure target stands: not found yet, in the session its discovery started,
    // or handed the settings.
    enum class TargetStep { NotFound, FirstSession, Pushing };
    struct Target {
        TargetStep step = TargetStep::NotFound;
        QString settings;
    };
    void AdvanceTarget(const MacAddress& mac);
    void CheckConfigureEnded();

    DeviceSessions sessions;
    std::unique_ptr<TolverinBootloaderToolUdpSocket> socket;
    SocketFactory makeSocket;
    int timerId = 0;
    std::unique_ptr<AdapterWatch> adapterWatch;
    bool toldFull = false;
    std::map<MacAddress, Target> targets;
    bool configureEnded = false;
};
