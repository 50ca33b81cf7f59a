#pragma once
#include "platform/MacAddress.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// How long a request may wait for its reply before its session counts as lost, and a
// dev/set before its push counts as unanswered; a reply later than that is no longer awaited.
inline constexpr std::chrono::seconds kReplyTimeout{10};

// What becomes of a request whose reply is late (its device's time-out passed).
enum class LateReply {
    // The same datagram goes again, sequence number and all; a reply to any copy answers it.
    SendAgain,
    // Nothing more of it: the session sent something else instead, or leaves it to the
    // ten-second mend.
    Leave,
};

// What a sink holds of the replies a device's requests await.
struct AwaitedReply {
    // Some request of the device is kept for its reply.
    bool kept = false;
    // When the oldest of them left (or had its turn and failed to); none while every one of
    // them waits for its turn.
    std::optional<std::chrono::steady_clock::time_point> since;
};

// Where the session chain's requests go: the management socket, or a test's recorder.
class RequestSink {
public:
    virtual ~RequestSink() = default;
    // Sends the request text, as its narrow bytes, to the device `mac`: 0 when it was taken
    // (and is kept for its reply), else it is refused and goes unanswered.
    virtual int SendRequest(QByteArray request, const MacAddress* mac) = 0;
    // Forgets the requests of `mac` that still wait for their replies, so that a late reply
    // to one of them answers nothing.
    virtual void ForgetRequests(const MacAddress& mac) = 0;
    // The one record of since when a reply from `mac` is awaited.
    virtual AwaitedReply Awaited(const MacAddress& mac) const = 0;
    // The device `mac` proved itself one of the maker's: its requests go before those of
    // devices that never did.
    virtual void DeviceAnswered(const MacAddress& mac) = 0;
};
