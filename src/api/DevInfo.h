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

// One discovered device: what its API reported, where its session stands and the settings
// waiting to be pushed to it. Copied by value into the device map.
struct devInfo {
    devInfo() = default;
    devInfo(const devInfo&) = default;
    devInfo& operator=(const devInfo&) = default;
    virtual ~devInfo() = default;

    QString version;
    QString macText; // "%02x:...:%02x", lower case: the text of the row's first column
    MacAddress mac;
    bool loginDone = false; // the second login reply arrived, whatever it said
    bool failed = false;
    QString model;
    QString addressMode;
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
    // When the session's last request was made, as long as no reply has come since; empty
    // once a reply ended the session or left it where it was.
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    // When that request left the socket (or its send failed); empty while it waits its turn.
    std::optional<std::chrono::steady_clock::time_point> requestSentAt;
    // Some request of the device's had its reply: the device is real, and keeps its record.
    bool replied = false;
    // The record's place in the order the records were made.
    quint64 serial = 0;
    // When the dev/set left the socket, as long as its outcome is open.
    std::optional<std::chrono::steady_clock::time_point> pushSentAt;
    // Kept until a later push is decided or the scan starts again.
    PushOutcome push = PushOutcome::None;
};

// By MAC, which orders the devices as their MAC texts would.
using DevMap = std::map<MacAddress, devInfo>;
