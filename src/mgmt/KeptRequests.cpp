#include "mgmt/KeptRequests.h"

#include <ctime>
#include <tuple>

KeptRequests::KeptRequests(Clock clock, SteadyClock steadyClock)
    : clock(std::move(clock))
    , steadyClock(std::move(steadyClock))
{
}

QTime KeptRequests::LocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The broken-down time once a second, not for every request kept.
    thread_local time_t second = -1;
    thread_local tm local{};
    if (now.tv_sec != second) {
        localtime_r(&now.tv_sec, &local);
        second = now.tv_sec;
    }
    return QTime(local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000));
}

QString RequestKey::Text() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[16];
    int length = 0;
    for (int i = 0; i < 6; ++i) {
        text[length++] = kDigits[mac[i] >> 4];
        text[length++] = kDigits[mac[i] & 0x0f];
    }
    text[length++] = '_';
    if (seq >= 100)
        text[length++] = char('0' + seq / 100);
    if (seq >= 10)
        text[length++] = char('0' + seq / 10 % 10);
    text[length++] = char('0' + seq % 10);
    return QString::fromLatin1(text, length);
}

int KeptRequests::Keep(const MacAddress& mac, const QByteArray& request, RequestKey* keptKey)
{
    // A key names the device and only the low byte of the sequence number, so the counter,
    // shared by every device, comes round to a key of this device still kept (the request
    // whose reply is being handled right now, or one whose reply was lost) once in 256
    // requests. Refusing then would leave the device's session waiting for an answer to a
    // request never sent; the next free number is taken instead, and only a device with
    // every number kept is refused.
    // Keys answered or forgotten are passed over as well, for as long as a late answer to
    // them can come.
    const auto now = steadyClock();
    while (!reservedOrder.empty() && reservedOrder.front().first <= now) {
        reserved.erase(reservedOrder.front().second);
        reservedOrder.pop_front();
    }
    RequestKey key{mac, 0};
    auto place = msgMap.end();
    for (int tries = 0;; ++tries) {
        if (tries == 256)
            return -16;
        if (seq >= 65534)
            seq = 1;
        ++seq;
        key.seq = quint8(seq & 0xff);
        if (!reserved.empty() && Reserved(key))
            continue;
        bool added = false;
        std::tie(place, added) = msgMap.try_emplace(key);
        if (added)
            break;
    }
    msgInfo& kept = place->second;
    kept.time = clock();
    kept.key = key;
    kept.mac = mac;
    kept.seq = key.seq;
    kept.request = request;
    if (keptKey)
        *keptKey = key;
    return seq;
}

void KeptRequests::Purge()
{
    const QTime now = clock();
    for (auto it = msgMap.begin(); it != msgMap.end();) {
        const int d = now.minute() - it->second.time.minute();
        if (d > 1 || d < -1)
            it = Erase(it);
        else
            ++it;
    }
}

std::vector<RequestKey> KeptRequests::Forget(const MacAddress& mac)
{
    // A device's keys lie together in the map.
    std::vector<RequestKey> forgotten;
    for (auto it = msgMap.lower_bound({mac, 0}); it != msgMap.end() && it->first.mac == mac;) {
        forgotten.push_back(it->first);
        Reserve(it->first);
        it = Erase(it);
    }
    return forgotten;
}

void KeptRequests::Reserve(const RequestKey& key)
{
    if (reserved.insert(Packed(key)).second)
        reservedOrder.emplace_back(steadyClock() + kReserved, Packed(key));
}

KeptRequests::Place KeptRequests::Erase(Place place)
{
    if (place->second.inFlight) {
        --inFlight;
        SentEntryOf(place->second).done = true;
    }
    return msgMap.erase(place);
}

msgInfo* KeptRequests::Sent(const RequestKey& key, std::chrono::steady_clock::duration timeout)
{
    const auto place = msgMap.find(key);
    if (place == msgMap.end())
        return nullptr;
    msgInfo& kept = place->second;
    kept.sentAt = steadyClock();
    if (!kept.firstSentAt)
        kept.firstSentAt = kept.sentAt;
    ++kept.copies;
    kept.timeout = timeout;
    // Sent again: it counts from now, under its new place.
    if (kept.inFlight)
        SentEntryOf(kept).done = true;
    else
        ++inFlight;
    kept.inFlight = true;
    kept.sentSerial = firstSentSerial + sentOrder.size();
    sentOrder.push_back({*kept.sentAt, key});
    return &kept;
}

const msgInfo* KeptRequests::Find(const RequestKey& key) const
{
    const auto place = msgMap.find(key);
    return place == msgMap.end() ? nullptr : &place->second;
}

bool KeptRequests::Answered(const RequestKey& key)
{
    const auto place = msgMap.find(key);
    if (place == msgMap.end())
        return false;
    const bool flying = place->second.inFlight;
    Reserve(key);
    Erase(place);
    return flying;
}

int KeptRequests::InFlight(std::chrono::milliseconds window)
{
    const auto now = steadyClock();
    while (!sentOrder.empty() && now - sentOrder.front().sentAt > window) {
        // An entry not done is the request kept under its key now, still counting.
        if (const SentEntry& entry = sentOrder.front(); !entry.done) {
            if (const auto place = msgMap.find(entry.key); place != msgMap.end())
                place->second.inFlight = false;
            --inFlight;
        }
        sentOrder.pop_front();
        ++firstSentSerial;
    }
    return inFlight;
}

AwaitedReply KeptRequests::Awaited(const MacAddress& mac) const
{
    AwaitedReply awaited;
    for (auto it = msgMap.lower_bound({mac, 0}); it != msgMap.end() && it->first.mac == mac; ++it) {
        awaited.kept = true;
        if (it->second.firstSentAt && (!awaited.since || *it->second.firstSentAt < *awaited.since))
            awaited.since = it->second.firstSentAt;
    }
    return awaited;
}

void KeptRequests::Clear()
{
    msgMap.clear();
    reserved.clear();
    reservedOrder.clear();
    firstSentSerial += sentOrder.size();
    sentOrder.clear();
    inFlight = 0;
}
