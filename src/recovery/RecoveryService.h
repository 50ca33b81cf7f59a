#pragma once
#include "platform/AdapterWatch.h"
#include "platform/SocketStart.h"
#include "recovery/TolverinBootloaderToolSocket.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>

// Which bootloaders a recovery tells: every one, or only `mac` (the others are not asked to
// stop either); with `once`, the service is Done once the first one told has answered.
struct RecoveryTargets {
    std::optional<MacAddress> mac;
    bool once = false;
};

// Recovery, for the window and the command line alike: while started, the bootloader init
// goes out every 500 ms; every bootloader that answers is told to open its web service. It is
// the socket's callback, and what happens comes out as log lines.
//
// Any host on the segment can answer the init, from as many MACs as it likes, and every
// command is a broadcast that each host on the segment receives. So a bootloader is told once
// per Start, and the commands are rationed: at most kCommandsPerSecond, in bursts of at most
// kCommandBurst. A bootloader answers every init until it is told; one that had to wait is
// told at a later answer before any MAC heard for the first time.
class RecoveryService : public QObject, public TolverinBootloaderToolSocketF {
    Q_OBJECT
public:
    static constexpr int kInitPeriodMs = 500;
    // A rack of radios powered up together on one switch is told within its first answers;
    // a flood of forged answers makes the tool broadcast no more than 20 commands of 32 bytes a
    // second, about 1.5 kB/s on the segment with their headers.
    static constexpr int kCommandsPerSecond = 20;
    static constexpr int kCommandBurst = 20;
    // Bootloaders that answered while no command was left, remembered so that their next
    // answer goes first: at 10,000 forged answers a second they are still known an init
    // period later. About 50 bytes each.
    static constexpr int kMaxWaiting = 8192;

    // With `once`, the service is Done once the first bootloader told has answered, or this
    // long after it was told.
    static constexpr int kOnceAnswerMs = 5000;

    // What was not acted on since Start.
    struct Skips {
        qint64 repeated = 0; // answers of bootloaders already told
        qint64 overRate = 0; // answers that found no command left
    };

    // The socket's messages go to `messages`; its transport comes from `makeTransport`, the
    // kernel's UDP socket when there is none.
    explicit RecoveryService(MessageBoxes& messages, TransportFactory makeTransport = {});

    // Opens the socket on the adapter (no address: any adapter) and broadcasts the init, with
    // the password when there is one, every 500 ms, to the targets; logs "Service started". A
    // socket that cannot be opened has said so; the service runs regardless and sends nothing
    // until the next Start. Should the adapter be lost meanwhile, AdapterLost says so.
    SocketStart Start(const Adapter& adapter, const QString& password, const RecoveryTargets& targets = {});
    // Closes the socket and ends the init; logs "Service exited".
    void Stop();
    bool Running() const { return socket != nullptr; }
    // Open while started; null otherwise.
    TolverinBootloaderToolSocket* Socket() const { return socket.get(); }
    const Skips& Skipped() const { return skips; }

    void OnLog(LogLine line) override;
    // Logs the bootloader's MAC and parameters, tells it to open its web service
    // ("mode=httpd") and logs where that service is; once per bootloader and Start, and only
    // while the ration allows.
    void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) override;
    void OnDeviceSucceeded(const MacAddress& mac) override;
    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override;

signals:
    // Every line, the socket's and the service's own, in order.
    void Logged(const LogLine& line);
    // The open socket's adapter lost its address or its link (AdapterWatch); the service goes
    // on until stopped.
    void AdapterLost();
    // Skipped() grew.
    void SkipsChanged(const Skips& skips);
    // A bootloader was just told to open its web service, which it offers at `sourceAddress`.
    void Told(const MacAddress& mac, const QString& sourceAddress, const ParamMap& params);
    // A targeted bootloader answered a command: "success" or "return".
    void Answered(const MacAddress& mac, const QString& answer);
    // With `once`: the first bootloader told answered, or did not in time.
    void Done();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Takes a command from the ration; a MAC heard for the first time only from its upper half.
    bool TakeCommand(bool waited);
    bool Targeted(const MacAddress& mac) const { return !targets.mac || mac == *targets.mac; }
    void OnAnswer(const MacAddress& mac, const QString& answer);

    MessageBoxes& messages;
    TransportFactory makeTransport;
    std::unique_ptr<TolverinBootloaderToolSocket> socket;
    int timerId = 0;
    std::unique_ptr<AdapterWatch> adapterWatch;
    std::unordered_set<MacAddress> told;
    std::unordered_set<MacAddress> waiting;
    std::deque<MacAddress> waitingOrder; // oldest first, to forget the oldest
    double commandsLeft = 0;
    QElapsedTimer refilled;
    Skips skips;
    RecoveryTargets targets;
    std::optional<MacAddress> first; // with `once`, the bootloader told first
    QTimer answerWait;
};
