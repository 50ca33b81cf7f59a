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

    // What became of the settings a configure pushed to one device: proven on the device
    // (PushOutcome says how), or, unproven, its dev/set had a reply or none in time; the
    // session that was to push them or read them back ended refused or in error; still under
    // way; never found.
    enum class PushResult { Applied, NotApplied, Unconfirmed, Gone, Answered, Unanswered, Error, Deny, Pending, NotFound };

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
    // Start. While the adapter's link or address is away the scan waits (AdapterChanged);
    // should the adapter itself go, AdapterLost says so.
    SocketStart Start(const Adapter& adapter, const QString& userName, const QString& password);
    // Closes the socket and ends the probes; replies no longer arrive, so every push still
    // waiting for its reply is unanswered, and the devices stay as they are.
    void Stop();
    bool Scanning() const { return socket != nullptr; }
    // Waiting for the adapter's link or address.
    bool Waiting() const { return hold.Waiting(); }
    // The adapter's name, while scanning on one.
    const QString& AdapterName() const { return hold.Name(); }
    // Probes that left since the service was made: one that could not be sent finds nobody.
    quint64 ProbesSent() const { return probesSent; }

    // Hands `settings` to the device at once, as a Config press does: its session starts
    // again from the info request and pushes them. False when no device has that MAC.
    bool Push(const MacAddress& mac, const QString& settings);

    // Pushes to each device of `settingsByMac` its own settings text as a Config press would,
    // once the device is found and the session its discovery started has ended, in place of
    // the devices a configure before still waited for; ConfigureEnded once every one has its
    // result. Stop ends it: a device not pushed by then is not pushed, and Start forgets it.
    void Configure(const std::map<MacAddress, QString>& settingsByMac);
    // The same settings text to each of `targets`.
    void Configure(const std::vector<MacAddress>& targets, const QString& settings);
    PushResult ConfigureResult(const MacAddress& mac) const;
    bool ConfigureDone() const { return configureEnded; }

    // The devices' records and their change notifications.
    DeviceSessions& Sessions() { return sessions; }
    const DeviceSessions& Sessions() const { return sessions; }
    // Open while scanning; null otherwise.
    TolverinBootloaderToolUdpSocket* Socket() const { return socket.get(); }

    void OnDiscoveryReply(const quint8* data, int length) override;
    void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) override;
    void OnRequestSent(const MacAddress& mac) override;
    LateReply OnReplyLate(const MacAddress& mac) override;

signals:
    // The open socket's adapter is gone; the scan goes on, sending nothing, until stopped.
    void AdapterLost();
    // The adapter's link or address went (the scan waits), or both are back (Ready; on
    // `newAddress` when it changed): probes go out again at once. Once each way.
    void AdapterChanged(AdapterWatch::State state, const QString& newAddress);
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
    // Probes now unless waiting for the adapter.
    void Probe();
    void CheckConfigureEnded();

    DeviceSessions sessions;
    std::unique_ptr<TolverinBootloaderToolUdpSocket> socket;
    SocketFactory makeSocket;
    int timerId = 0;
    AdapterHold hold;
    quint64 probesSent = 0;
    bool toldFull = false;
    std::map<MacAddress, Target> targets;
    bool configureEnded = false;
};
