#pragma once
#include "api/RequestSink.h"
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

// What a request and its reply meet under: the device's MAC and the low byte of the
// sequence number. Its text (Text) is "%02x%02x%02x%02x%02x%02x_%d": 001122aabbcc_2.
struct RequestKey {
    MacAddress mac;
    quint8 seq = 0;

    QString Text() const;
    friend auto operator<=>(const RequestKey&, const RequestKey&) = default;
};

// One request kept until its reply arrives or the purge finds it stale.
struct msgInfo {
    msgInfo() = default;
    msgInfo(const msgInfo&) = default;
    msgInfo& operator=(const msgInfo&) = default;
    virtual ~msgInfo() = default;

    QTime time; // only its minute is read
    RequestKey key;
    MacAddress mac;
    quint8 seq = 0; // low 8 bits of the sequence number
    QByteArray request;
    // When its last copy left the socket, and its first; none while it waits for its turn.
    std::optional<std::chrono::steady_clock::time_point> sentAt;
    std::optional<std::chrono::steady_clock::time_point> firstSentAt;
    // The datagram as it left, to go again byte for byte, and how many times it left.
    QByteArray datagram;
    int copies = 0;
    // How long its last copy may wait for a reply before it is late.
    std::chrono::steady_clock::duration timeout{};
    // Counted among the requests in flight (see InFlight), under this place in the order
    // the requests left.
    bool inFlight = false;
    quint64 sentSerial = 0;
};

// The management socket's requests that wait for their replies, and the sequence numbers
// they go out with: the one record of which replies are awaited, and since when. A request
// and its reply meet under a key of the device's MAC and the low byte of the sequence
// number. Nothing here touches the network.
class KeptRequests {
public:
    // The local wall-clock time, which ages kept requests for the purge.
    using Clock = std::function<QTime()>;
    // A monotonic clock, which says since when a reply is awaited.
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    explicit KeptRequests(Clock clock, SteadyClock steadyClock = &std::chrono::steady_clock::now);

    void SetSteadyClock(SteadyClock clock) { steadyClock = std::move(clock); }

    // The local wall-clock time. QTime::currentTime would ask the file system whether the
    // time zone changed, once for every request kept: a tenth of a large scan's time.
    static QTime LocalTime();

    // "%02x%02x%02x%02x%02x%02x_%d" of the MAC and the low byte of `seq`: 001122aabbcc_2.
    static QString KeyText(const MacAddress& mac, int seq) { return RequestKey{mac, quint8(seq & 0xff)}.Text(); }

    // Keeps `request` for `mac` under the next sequence number, which it returns (and the key
    // in `key`); -16 while every low byte is kept for the device. A number whose key is kept is
    // passed over; the numbers run 2 to 65534, then 2 again.
    int Keep(const MacAddress& mac, const QByteArray& request, RequestKey* key = nullptr);
    // The request kept under `key` has left the socket (again): its reply is awaited from now
    // on, late after `timeout`, and it is in flight. The kept request; null when none is.
    msgInfo* Sent(const RequestKey& key, std::chrono::steady_clock::duration timeout);
    // The request kept under `key`; null when none is.
    const msgInfo* Find(const RequestKey& key) const;
    // Drops the request kept under `key`, its reply having come; true when it was in flight.
    // Its key stays reserved (see kReserved).
    bool Answered(const RequestKey& key);
    // Drops the requests kept in a minute more than one away from the clock's, without
    // wrap-around: one kept in minute 58 or 59 goes at the first purge of the next hour's minute 0.
    void Purge();
    // Drops every request kept for `mac`; returns their keys, which stay reserved.
    std::vector<RequestKey> Forget(const MacAddress& mac);
    // How long the key of a request answered or forgotten is not used again for its device:
    // a second answer to a request sent twice, or a late one to a request forgotten, would
    // otherwise be taken for the answer to the device's next request under that key.
    static constexpr std::chrono::seconds kReserved = kReplyTimeout;
    bool Reserved(const RequestKey& key) const { return reserved.count(Packed(key)) != 0; }
    std::chrono::steady_clock::time_point Now() const { return steadyClock(); }

    // Requests whose replies are awaited and that left no longer than `window` ago; those
    // older stop counting for good.
    int InFlight(std::chrono::milliseconds window);
    // Whether a request of `mac` is kept, and since when a reply from it is awaited: when the
    // oldest of its kept requests that left the socket first did; none while no request of it has
    // left without being answered.
    AwaitedReply Awaited(const MacAddress& mac) const;

    // The last sequence number used; 1 before the first request.
    int LastSeq() const { return seq; }
    // Goes on as if `last` had been the last sequence number used.
    void SetLastSeq(int last) { seq = last; }
    // msgMap: every kept request by its key.
    const std::map<RequestKey, msgInfo>& Kept() const { return msgMap; }
    void Clear();

private:
    using Place = std::map<RequestKey, msgInfo>::iterator;
    Place Erase(Place place);
    void Reserve(const RequestKey& key);
    static quint64 Packed(const RequestKey& key)
    {
        quint64 mac = 0;
        std::memcpy(&mac, key.mac.data(), MacAddress::size());
        return mac << 8 | key.seq;
    }

    Clock clock;
    SteadyClock steadyClock;
    int seq = 1;
    std::map<RequestKey, msgInfo> msgMap;
    // Keys answered or forgotten less than kReserved ago (Packed), oldest first in the order.
    std::unordered_set<quint64> reserved;
    std::deque<std::pair<std::chrono::steady_clock::time_point, quint64>> reservedOrder;
    int inFlight = 0;
    // Requests as they left, oldest first, to let them stop counting in flight. An entry is
    // marked done once its request stops counting otherwise (answered, forgotten, purged):
    // most are, and passing one over then needs no lookup.
    struct SentEntry {
        std::chrono::steady_clock::time_point sentAt;
        RequestKey key;
        bool done = false;
    };
    std::deque<SentEntry> sentOrder;
    quint64 firstSentSerial = 0; // of sentOrder's front
    SentEntry& SentEntryOf(const msgInfo& kept) { return sentOrder[size_t(kept.sentSerial - firstSentSerial)]; }
};
