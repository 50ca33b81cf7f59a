#pragma once
#include "api/SessionChain.h"
#include "platform/MacAddress.h"

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

// What became of the last settings push whose outcome is known. Proven by reading the device
// back: Applied (every pushed field that a read shows reads as pushed, and at least one does),
// NotApplied (one reads otherwise), Unconfirmed (read back, but no pushed field is in a read;
// or heard again, but not read before the end), Gone (not heard again after the push before
// the end). Unproven, as pushes without a read-back end: Answered (its dev/set had a reply,
// whatever it said) or Unanswered (none came in time).
enum class PushOutcome { None, Answered, Unanswered, Applied, NotApplied, Unconfirmed, Gone };

// The settings a push can be proven on: those that the status reads show. Gateway, DNS,
// remote management, distance and a 20/40 bandwidth are in no read.
enum class ProvenField { Ip, Netmask, TxPower, Bandwidth };

// One provable field of a push: the value pushed, and what the device read before it.
struct PushedField {
    ProvenField field;
    QString value;
    QString before;
};

// The field a read-back found otherwise than pushed.
struct PushMismatch {
    ProvenField field = ProvenField::Ip;
    QString pushed;
    QString read;
};

// A push under way with its read-back: each attempt is one dev/set, never sent again once it
// may have reached the device; after each, the device is read back once it has been heard
// again and has had time to settle.
struct PushProof {
    // A push is under way, its outcome not yet decided.
    bool active = false;
    std::vector<PushedField> fields;
    // Attempts whose dev/set left.
    int attempts = 0;
    // The current attempt's dev/set had a reply.
    bool answered = false;
    // The read-back waits for the device's next discovery reply from then on.
    std::optional<std::chrono::steady_clock::time_point> readFrom;
    // A discovery reply came since the current attempt's dev/set left.
    bool heard = false;
    // The settle time passed and the device has not been heard since its dev/set left.
    bool missing = false;
    // The read-back session runs; `read` says which fields it has read so far.
    bool reading = false;
    std::vector<ProvenField> read;
    // The read-back showed none of the push: once its logout is answered, another attempt.
    bool again = false;
    // The field the last read-back found otherwise than pushed, if one did.
    std::optional<PushMismatch> mismatch;
};

// How the device gets its address, as its bridge configuration says; Unknown until one said.
enum class AddressMode { Unknown, DhcpStatic, Static };

// Where the session stands as the list shows it. NoReply: the last push went unanswered, or
// its device has not been heard since, which the technician must see first, until another
// push is decided. Applied, NotApplied, Unconfirmed: what the read-back after a push proved.
enum class ListedStatus { Running, Finish, Deny, Error, NoReply, Applied, NotApplied, Unconfirmed };

// What the device list shows of a device: the record's values as they stood when the session
// last published them (after its identity was accepted, and when the session ended), not as
// they stand while a session reads. Language-free: front ends make the texts.
struct DeviceShown {
    // False until the session first published: only the MAC shows.
    bool written = false;
    QString ipAddress;
    QString netmask;
    QString model; // up to the first "/"; kept when a later model has none past index 0
    QString version;
    ListedStatus status = ListedStatus::Running;
    // The values of the last session that finished well; none before one did.
    bool hasResult = false;
    AddressMode addressMode = AddressMode::Unknown;
    int stationCount = 0;
    int users = 0;
    QString power;
    QString channel;
    QString frequency;
    QString width;
    QString signal;
    QString ssid;
    QString bssid;
    // With NotApplied: the field the read-back found otherwise than pushed.
    std::optional<PushMismatch> mismatch;
};

// The most characters kept of any text a device sends for showing (model, firmware, SSID,
// BSSID, the radio's values; an address list counts as one text), so that what a record costs
// is bounded whatever the device sends. Beyond it the text is cut.
inline constexpr qsizetype kMaxShownText = 64;

// One discovered device: what its API reported, where its session stands and the settings
// waiting to be pushed to it. Copied by value into the device map.
struct devInfo {
    devInfo() = default;
    devInfo(const devInfo&) = default;
    devInfo& operator=(const devInfo&) = default;
    virtual ~devInfo() = default;

    QString version;
    MacAddress mac;
    // The interface the device was heard on: a device heard on two is a record on each.
    QString adapter;
    bool loginDone = false; // the second login reply arrived, whatever it said
    bool failed = false;
    QString model;
    AddressMode addressMode = AddressMode::Unknown;
    QString ipAddress;
    QString netmask;
    // The bridge configuration's own address and netmask, as the last status session read
    // them: what a pushed address is proven on (the list shows the status's, which may be more).
    QString configIp;
    QString configNetmask;
    QString settings;            // JSON settings text to push; empty: nothing to push
    bool settingsPushed = false; // the dev/set request carrying `settings` left the socket
    QString ssid;
    QString signal;
    QString power;
    QString frequency;
    QString channel;
    QString bssid;
    QString width;
    int stationCount = 0; // wireless interfaces in station mode; 0 makes the device the master
    int users = 0;
    SessionState state = SessionState::New;
    // The session ended on a reply it could not read or use: it shows as an error.
    bool aborted = false;
    QString token;
    // Times this session's login started again from its challenge after a late reply.
    int loginRestarts = 0;
    // The session's last request has had no reply yet; false once a reply ended the session
    // or left it where it was.
    bool awaitingReply = false;
    // The sink took that request and keeps it for its reply (RequestSink::Awaited says since
    // when); a refused request is never answered, and its session stays where it is.
    bool requestKept = false;
    // The device sent a well-formed identity with the maker's build tag: it counts as real,
    // keeps its record and its requests go first. Any host can answer a broadcast request, so
    // a mere reply proves nothing.
    bool replied = false;
    // The record's place in the order the records were made.
    quint64 serial = 0;
    // When the current attempt's dev/set left the socket, as long as its outcome is open.
    std::optional<std::chrono::steady_clock::time_point> pushSentAt;
    // Kept until a later push is decided or the scan starts again.
    PushOutcome push = PushOutcome::None;
    // The push under way and what its read-backs found; the mismatch stays with its outcome.
    PushProof proof;
    // What the list shows of the device.
    DeviceShown shown;
};

// How a device's session ended, the same in every language: the list's Finish, Error and
// Deny once it has ended, Pending while it runs (or never ended).
enum class SessionOutcome { Finish, Error, Deny, Pending };
SessionOutcome OutcomeOf(const devInfo& device);

// Copies what the list shows from the record's values, as the session does when it publishes.
void Publish(devInfo& device);

// The field's name as the settings text and the records name it: "ip", "netmask", "txpower",
// "bandwidth".
const char* FieldName(ProvenField field);

// By MAC, which orders the devices as their MAC texts would.
using DevMap = std::map<MacAddress, devInfo>;
