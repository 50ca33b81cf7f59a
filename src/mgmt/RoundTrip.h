#pragma once
#include <chrono>

// How long one device's reply may take before its request counts as late: a smoothed round
// trip and its variation, as reliable transports keep them (RFC 6298). A radio cabled to the
// PC answers in a millisecond, one across a busy link in tens, so each device has its own.
class RoundTrip {
public:
    using Duration = std::chrono::steady_clock::duration;

    // Before a device has answered anything. RFC 6298 asks for a second, which a device just
    // found, and the tool's own first burst, can both need.
    static constexpr std::chrono::milliseconds kInitial{1000};
    // Never less: the datagrams' way through the radios' own queues and the tool's event loop
    // varies far more than one quiet exchange shows.
    static constexpr std::chrono::milliseconds kFloor{200};
    // Never more, however often the time-outs doubled: several tries must fit in the ten
    // seconds after which a session counts as lost.
    static constexpr std::chrono::milliseconds kCeiling{3000};

    // The round trip of a request sent once: a reply to a request sent more than once cannot
    // tell which copy it answers, and is no measure (Karn).
    void Sample(Duration roundTrip);
    // A request went unanswered for Timeout(): the next one waits twice as long.
    void BackOff();
    Duration Timeout() const { return timeout; }

    // Doubled as a time-out does, within the ceiling.
    static Duration BackedOff(Duration timeout);

private:
    bool measured = false;
    Duration smoothed{};
    Duration variation{};
    Duration timeout = kInitial;
};
