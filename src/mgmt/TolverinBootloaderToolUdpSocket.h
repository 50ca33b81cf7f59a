#pragma once
#include "api/RequestSink.h"
#include "mgmt/KeptRequests.h"
#include "mgmt/ManagementHeader.h"
#include "mgmt/RoundTrip.h"
#include "platform/DatagramTransport.h"
#include "platform/Diagnostics.h"
#include "platform/MacAddress.h"
#include "platform/MessageBox.h"

#include <QString>
#include <QTimer>
#include <QVarLengthArray>

#include <chrono>
#include <list>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>

// Receives what the management socket takes in. Both reply operations run synchronously
// inside the socket's receive notification and may send new requests on it.
class TolverinBootloaderToolUdpSocketF {
public:
    virtual ~TolverinBootloaderToolUdpSocketF() = default;
    // `data` points at the reply's source MAC, followed by the payload (IPv4 address and
    // netmask when length >= 14); `length` is the datagram length less 20. Valid during the call.
    virtual void OnDiscoveryReply(const quint8* data, int length) = 0;
    // `mac` is the replying device; `request` the kept text it answers; `reply` the payload's
    // bytes up to its first zero byte, valid during the call.
    virtual void OnApiReply(const MacAddress& mac, QByteArray request, QByteArrayView reply) = 0;
    // A request to the device `mac` has left the socket: requests wait their turn, and one
    // whose send failed never leaves (its reply is awaited all the same: Awaited).
    virtual void OnRequestSent(const MacAddress& mac) = 0;
    // The reply to the device's request is late: whether the same datagram goes again, or the
    // callee has dealt with it (sent another request, or left it to the mend).
    virtual LateReply OnReplyLate(const MacAddress& mac) = 0;
};

// The management service's datagrams: a header (ManagementHeader), then the payload.
// Everything goes to 255.255.255.255:1467; the device a datagram is meant for is named by the
// MACs inside it. Each request is kept (KeptRequests) until its reply is handed on with it.
// The datagrams travel on a transport.
class TolverinBootloaderToolUdpSocket : public RequestSink, public DatagramReceiver {
public:
    using Clock = KeptRequests::Clock;

    static constexpr int kHeaderLength = ManagementHeader::kLength;
    static constexpr int kMaxTextLength = 65474; // so no datagram exceeds 65,500 bytes
    static constexpr int kReceiveBufferLength = 65500;
    // Requests whose answers may be on their way at once. Every device answers at once what
    // it is asked, so without a bound a large network's answers would come faster than the
    // kernel's buffer, which an ordinary user cannot enlarge, holds them: the rest wait
    // their turn. A device that has proved itself (DeviceAnswered) goes before one that never
    // has, in the order their requests were made, except for one turn in kFirstTurnShare;
    // among those that never have, the newest and the oldest go first by turns, so that no
    // flood of strangers, whenever it comes, keeps a device's first request waiting for long.
    // One device's requests keep their order. A request whose answer is this late no longer
    // holds its place (its answer is still taken when it comes).
    static constexpr int kMaxInFlight = 256;
    static constexpr std::chrono::milliseconds kInFlight{250};
    static constexpr int kFirstTurnShare = 4;
    // A first request that has not had its turn by then is dropped, as if it had left and
    // never been answered: a device answers every probe, and is asked again at its next one.
    // So however many strangers wait, none of them older than this, and a device's first
    // request becomes the oldest and has its turn within this time.
    static constexpr std::chrono::seconds kFirstTurnWait{4};
    // The answers to a probe come back to back, however slowly a busy segment passes them
    // on; this long without one, they have all come, and so has what queued behind them.
    static constexpr std::chrono::milliseconds kProbeAnswersGap{200};

    // Opens `transport` on the adapter (no address: any). A failure is shown in a message box
    // and leaves the object in place, CreateFailed(); a send that fails is reported to
    // `diagnostics`. The clock gives the local wall-clock time that ages kept requests.
    TolverinBootloaderToolUdpSocket(TolverinBootloaderToolUdpSocketF* callback, const MacAddress& localMac,
                                    const Adapter& adapter, std::unique_ptr<DatagramTransport> transport,
                                    MessageBoxes& messages, Diagnostics& diagnostics,
                                    Clock clock = &KeptRequests::LocalTime);

    ~TolverinBootloaderToolUdpSocket() override;

    // Drops stale kept requests, then broadcasts the probe; what the send returned. Does
    // nothing after a creation failure (-1).
    int SendProbe();
    // 0 when handed to the socket; -22 without a MAC, -7 when the text is too long, -12 without
    // memory, -16 while every sequence number's key is kept for the device. A number whose
    // key is kept is passed over; only -16 and 0 use up sequence numbers.
    int SendRequest(QByteArray request, const MacAddress* mac) override;
    // Drops every request kept for the device `mac`, so that their replies are dropped as
    // answering nothing, and those still waiting for their turn, with the round trip of a
    // device that never proved itself; costs as many steps as the device has requests,
    // however many others wait.
    void ForgetRequests(const MacAddress& mac) override;
    // From the kept requests: a request that had its turn awaits its reply from then on,
    // whether its send failed or not.
    AwaitedReply Awaited(const MacAddress& mac) const override;
    // The device's requests go before those of devices that never proved themselves.
    void DeviceAnswered(const MacAddress& mac) override;
    // What the send returned: the count sent or -1.
    virtual int SendDatagram(const char* data, int length);
    // Checks one received datagram and hands it on; anything that fails a check is dropped.
    void ParseDatagram(const char* data, int length);
    // Asks the callback about every request whose time-out has passed: sends it again, or
    // lets it be. A copy goes only while its reply can still come a time-out before the ten
    // seconds after the first copy are up (kReplyTimeout: past them the session counts as
    // lost, and a dev/set's push as unanswered); time-outs that double bound the copies. A reply the transport holds
    // already is handed on first, and none is late while the answers to a probe still come in
    // (run from a timer; a test calls it when its clock has moved).
    void CheckLateReplies();
    // How long a request to `mac` that leaves now may wait for its reply.
    RoundTrip::Duration TimeoutOf(const MacAddress& mac) const;
    // Copies of requests sent again since the socket was made.
    quint64 Resends() const { return resends; }

    // A datagram of the transport; dropped when it is empty or would not have fit the buffer.
    void OnDatagram(QByteArrayView bytes, const Endpoint& sender) override;
    // Shows "Error occurred" and closes the transport.
    void OnReceiveFailed(int error) override;

    // Whether the transport could not be opened: probes do nothing then.
    bool CreateFailed() const { return createFailed; }
    // Where replies go from now on.
    void SetCallback(TolverinBootloaderToolUdpSocketF* receiver) { callback = receiver; }
    // The sequence counter and the kept requests (msgMap).
    const KeptRequests& Requests() const { return requests; }
    KeptRequests& Requests() { return requests; }
    const DatagramTransport& Transport() const { return *transport; }
    DatagramTransport& Transport() { return *transport; }

private:
    // Sends waiting requests while fewer than kMaxInFlight answers are awaited.
    void SendWaiting();
    // The request under `key` leaves now (again), to be late after `timeout`.
    msgInfo* Launch(const RequestKey& key, RoundTrip::Duration timeout);
    // The timer runs until the earliest time-out.
    void Arm();
    void OnLate(const RequestKey& key);
    // Drops the first requests that waited longer than kFirstTurnWait.
    void DropStaleFirstRequests();

    TolverinBootloaderToolUdpSocketF* callback;
    MacAddress localMac;
    std::unique_ptr<DatagramTransport> transport;
    MessageBoxes& messages;
    Diagnostics& diagnostics;
    bool createFailed = false;
    KeptRequests requests;

    // Takes the next waiting request off its device's queue; false when none waits.
    bool TakeWaiting(MacAddress* mac, RequestKey* key, QByteArray* datagram);
    // The device whose request goes next; some request waits.
    std::list<MacAddress>::iterator NextTurn();

    struct WaitingRequest {
        RequestKey key;
        QByteArray datagram;
    };
    // A device's requests waiting for their turn, oldest first, and its place among the turns.
    struct WaitingDevice {
        // A session has one request out at a time: room for one without an allocation.
        QVarLengthArray<WaitingRequest, 1> requests;
        bool answered = false;
        std::list<MacAddress>::iterator turn;
        // When it began to wait among the first requests.
        std::chrono::steady_clock::time_point since;
    };
    std::unordered_map<MacAddress, WaitingDevice> waiting;
    std::list<MacAddress> answeredTurns; // devices that have answered, first come first
    std::list<MacAddress> firstTurns;    // devices that never have, newest first
    std::unordered_set<MacAddress> answered;

    // Devices that answered a request sent once; the others' requests wait RoundTrip::kInitial.
    // Kept for the devices that proved themselves and those whose requests are kept.
    std::unordered_map<MacAddress, RoundTrip> roundTrips;
    // When each copy of a request in flight is late, earliest first; an entry whose copy was
    // answered, forgotten or sent again since (its serial differs) is passed over.
    struct Deadline {
        std::chrono::steady_clock::time_point at;
        RequestKey key;
        quint64 serial = 0;
        bool operator>(const Deadline& other) const { return at > other.at; }
    };
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines;
    QTimer lateTimer;
    std::chrono::steady_clock::time_point armedFor;
    quint64 resends = 0;
    // When the last answer to a probe came in.
    std::chrono::steady_clock::time_point lastDiscoveryReply = std::chrono::steady_clock::time_point::min();
    // Sends on once places in flight come free, while requests wait and nothing else happens:
    // a forger's burst fills every place right after a probe, and a device's next question
    // must not wait for the probe after it.
    QTimer sendOn;
    quint64 turnsTaken = 0;
    quint64 firstTurnsTaken = 0;
};
