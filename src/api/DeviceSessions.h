#pragma once
#include "api/DevInfo.h"
#include "api/RequestSink.h"
#include "platform/Diagnostics.h"

#include <QByteArrayView>
#include <QObject>

#include <json/json.h>

#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <utility>

// True when the device's last request, taken by the sink, left it more than kReplyTimeout
// before `now` and has had no reply (`awaited`: what the sink holds of it), or is no longer
// kept at all (purged, or kept by a socket gone since). A request still waiting for its turn
// is not late; a session that a reply ended, or left where it was, waits for nothing and is
// never lost.
bool SessionLost(const devInfo& device, const AwaitedReply& awaited, std::chrono::steady_clock::time_point now);

// One session per discovered device against its management API: check the firmware, log in
// with the challenge digest, push pending settings or read the status, log out. Each reply
// moves the device's state to the next request, in the order of kSessionChain. Whoever owns
// the management socket hands its discovery and API replies to the On operations. The records
// hold values, never display text; each change to what a device shows is told once, by MAC.
class DeviceSessions : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A reply that could not be read is reported to `diagnostics`.
    explicit DeviceSessions(Diagnostics& diagnostics);

    // Records kept per scan at most: three times the largest segments the tool is made for,
    // and a bound on what a flood of replies from made-up MACs costs. A record with its row,
    // requests and its share of the export costs about 4 kB; a finished one whose texts are all
    // at kMaxShownText, every character escaped in JSON, about 14 kB (the README's worst case).
    static constexpr size_t kMaxDevices = 30000;
    // What a session sends back or hashes is never cut: a challenge or a token longer than
    // this ends the session as an error. Both lie far past what the maker's firmware sends.
    static constexpr qsizetype kMaxChallengeBytes = 990;
    static constexpr qsizetype kMaxTokenBytes = 256;

    // Creates the device on its first discovery reply and asks for its identity. With
    // MaxDevices() records kept, the oldest record whose device never sent its identity with
    // the maker's build tag makes room, with its requests; with none such, the device is not kept. `data` holds the
    // device's MAC, then its IPv4 address and netmask when `length` is 14 or more. A known
    // device whose session is lost starts it again, its unanswered requests forgotten.
    void OnDiscoveryReply(const quint8* data, int length);
    // Runs the replying device's session on one step; replies of unknown devices are ignored.
    // The reply is taken as the bytes it arrived as.
    void OnApiReply(const MacAddress& mac, QByteArrayView reply);

    // The socket sent a request of the device `mac`: while the device waits in Settings,
    // that was its dev/set, an attempt of its push. Since when a reply is awaited the sink
    // itself keeps (RequestSink::Awaited).
    void OnRequestSent(const MacAddress& mac);
    // The reply to the device's request is late. A status read, the firmware check and the
    // logout may simply go again. The dev/set may not: a device applies every copy that
    // reaches it, and one that restarts its network on new settings would drop its link again
    // for each; the read-back tells whether it took. A login may not either, since the device
    // makes a new challenge for every challenge request and a late answer to an earlier one
    // would make the digest wrong: it starts again from its challenge, under a new key, at
    // most kMaxLoginRestarts times a session, each of which can leave a login open on the
    // device.
    LateReply OnReplyLate(const MacAddress& mac);
    static constexpr int kMaxLoginRestarts = 8;
    // Logins started again since the sessions were made.
    quint64 LoginRestarts() const { return loginRestartCount; }

    // How long after an attempt's dev/set left its device is read back at the earliest, and
    // only once heard again by a probe: a radio restarts its network within a few seconds of
    // new settings and answers no probe meanwhile, and one still applying them when it answers
    // would read as not having taken them, and be pushed again.
    static constexpr std::chrono::seconds kPushSettle{5};
    // Attempts of one push at most; only an attempt whose dev/set had no reply and whose
    // read-back shows none of what it pushed is followed by another.
    static constexpr int kMaxPushAttempts = 3;
    // Whether pushes are proven by reading the devices back (the default), or end with their
    // dev/set's reply, Answered or Unanswered.
    void SetProvePushes(bool prove) { provePushes = prove; }
    // As time passes: a push unproven whose dev/set had no reply for longer than
    // kReplyTimeout is unanswered; a proven one whose device has not been heard since its
    // dev/set left is shown as missing once the settle time is over.
    void ExpirePushes();
    // The scan ends: no reply can come any more. Every push whose dev/set left and whose
    // outcome is open is decided as it stands: unanswered, unproven; proven, unconfirmed when
    // its device was heard again, gone when not, not applied when a read-back found it so.
    void GiveUpPushes();

    // Empties the device map, as a new scan does.
    void Clear();
    // Hands settings to a known device and starts its session again from the info request,
    // its unanswered requests forgotten. False when no device has that MAC.
    bool ApplySettings(const MacAddress& mac, const QString& settingsText);

    // Requests go out to `sink`; none while it is null.
    void SetSink(RequestSink* sink) { this->sink = sink; }
    // The login the sessions use, taken when scanning starts.
    void SetLogin(const QString& userName, const QString& password);
    // The interface that the records found from now on were heard on.
    void SetAdapter(const QString& name) { adapter = name; }
    void SetMaxDevices(size_t count) { maxDevices = count; }
    size_t MaxDevices() const { return maxDevices; }
    // Ages the requests that wait for their replies against the sink's record of when they
    // left, and the pushes; monotonic by default, so a change of the wall clock loses no session.
    void SetClock(Clock clock) { this->clock = std::move(clock); }

    const DevMap& Devices() const { return devMap; }
    // The device's record; null when no device has that MAC.
    const devInfo* Find(const MacAddress& mac) const;
    // Takes a record as a scan would have left it, what it shows included (DeviceAdded), to
    // pick a device's session up where it stood.
    devInfo& Restore(const devInfo& record);

signals:
    // A device was found and has a record; it shows its MAC alone until it changes.
    void DeviceAdded(const MacAddress& mac);
    // What the device shows (DeviceShown) or its push outcome was published anew.
    void DeviceChanged(const MacAddress& mac);
    // The record made room for a newer one and is gone.
    void DeviceRemoved(const MacAddress& mac);
    // Every record is gone.
    void Cleared();

private:
    // Runs the handler of the device's state; true when it failed into a state whose handler
    // must run on the same reply.
    bool RunState(devInfo& device, const Json::Value& root);
    bool OnInfo(devInfo& device, const Json::Value& result);
    bool OnChallenge(devInfo& device, const Json::Value& result);
    bool OnLogin(devInfo& device, const Json::Value& result);
    bool OnSystemStatus(devInfo& device, const Json::Value& result);
    bool OnBridgeConfig(devInfo& device, const Json::Value& result);
    bool OnWirelessConfig(devInfo& device, const Json::Value& result);
    bool OnBridgeStatus(devInfo& device, const Json::Value& result);
    bool OnWirelessStatus(devInfo& device, const Json::Value& result);
    bool OnLogout(devInfo& device);
    bool OnDone(devInfo& device);
    bool FailTo(devInfo& device, SessionState state);
    // Ends the session on a reply it cannot use: an error, whatever its login did.
    bool Abort(devInfo& device);
    bool Lost(const devInfo& device) const;
    void StartSession(devInfo& device);
    // Starts the session that reads the device back after an attempt.
    void StartReadBack(devInfo& device);
    // The read-back's reads are over, all of them or, having broken off before its logout, as
    // far as the session came: decides the push, or makes another attempt due.
    void EndReadBack(devInfo& device, bool brokeOff);
    // Drops the oldest record whose device never answered; false when there is none.
    bool MakeRoom();
    void DecidePush(devInfo& device, PushOutcome outcome);
    // Publishes what the device shows and tells so.
    void Changed(devInfo& device);

    // Sends the request of the step that leads to `state` (with the body, for a POST) and
    // puts the device in that state.
    void Send(devInfo& device, SessionState state, const QString& body = {});

    Diagnostics& diagnostics;
    RequestSink* sink = nullptr;
    size_t maxDevices = kMaxDevices;
    QString userName;
    QString adapter;
    // The login digest's part that only the user name and password make (LoginSecret).
    QByteArray loginSecret;
    // The second login request's body, and where its digest goes.
    static constexpr int kDigestLength = 32;
    QString loginBody;
    qsizetype loginDigestAt = 0;
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    DevMap devMap;
    // Serial and MAC of the records in the order they were made; an entry whose record has
    // since answered or gone is passed over when room is made.
    std::deque<std::pair<quint64, MacAddress>> madeOrder;
    quint64 nextSerial = 0;
    // Devices whose dev/set was handed to the sink and may not have left yet: every other
    // request that leaves is passed over without a look at the device map.
    std::set<MacAddress> pushesLeaving;
    quint64 loginRestartCount = 0;
    bool provePushes = true;
};
