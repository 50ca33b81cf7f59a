#pragma once
#include "api/SessionChain.h"
#include "platform/MacAddress.h"

#include <QString>

#include <chrono>
#include <map>
#include <optional>

// What became of the last settings push whose outcome is known: its dev/set had a reply
// (whatever it said), or none came in time.
enum class PushOutcome { None, Answered, Unanswered };

// How the device gets its address, as its bridge configuration says; Unknown until one said.
enum class AddressMode { Unknown, DhcpStatic, Static };

// Where the session stands as the list shows it. NoReply: the last push went unanswered,
// which the technician must see first, until a push is answered.
enum class ListedStatus { Running, Finish, Deny, Error, NoReply };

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
    // When the dev/set left the socket, as long as its outcome is open.
    std::optional<std::chrono::steady_clock::time_point> pushSentAt;
    // Kept until a later push is decided or the scan starts again.
    PushOutcome push = PushOutcome::None;
    // What the list shows of the device.
    DeviceShown shown;
};

// How a device's session ended, the same in every language: the list's Finish, Error and
// Deny once it has ended, Pending while it runs (or never ended).
enum class SessionOutcome { Finish, Error, Deny, Pending };
SessionOutcome OutcomeOf(const devInfo& device);

// Copies what the list shows from the record's values, as the session does when it publishes.
void Publish(devInfo& device);

// By MAC, which orders the devices as their MAC texts would.
using DevMap = std::map<MacAddress, devInfo>;
