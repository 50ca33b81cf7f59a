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
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return QTime(local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000));
}

QString KeptRequests::KeyText(const MacAddress& mac, int seq)
{
    // Written out by hand: every request and every reply needs its key, and a printf-style
    // formatter made that a fifth of a large scan's work.
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[16];
    int length = 0;
    for (int i = 0; i < 6; ++i) {
        text[length++] = kDigits[mac[i] >> 4];
        text[length++] = kDigits[mac[i] & 0x0f];
    }
    text[length++] = '_';
    const int low = seq & 0xff;
    if (low >= 100)
        text[length++] = char('0' + low / 100);
    if (low >= 10)
        text[length++] = char('0' + low / 10 % 10);
    text[length++] = char('0' + low % 10);
    return QString::fromLatin1(text, length);
}

QString KeptRequests::KeyPrefix(const MacAddress& mac)
{
    return KeyText(mac, 0).chopped(1);
}

int KeptRequests::Keep(const MacAddress& mac, const QString& request, QString* keptKey)
{
    // A key names the device and only the low byte of the sequence number, so the counter,
    // shared by every device, comes round to a key of this device still kept (the request
    // whose reply is being handled right now, or one whose reply was lost) once in 256
    // requests. Refusing then would leave the device's session waiting for an answer to a
    // request never sent; the next free number is taken instead, and only a device with
    // every number kept is refused.
    QString key;
    auto place = msgMap.end();
    for (int tries = 0;; ++tries) {
        if (tries == 256)
            return -16;
        if (seq >= 65534)
            seq = 1;
        ++seq;
        key = KeyText(mac, seq);
        bool added = false;
        std::tie(place, added) = msgMap.try_emplace(key);
        if (added)
            break;
    }
    msgInfo& kept = place->second;
    kept.time = clock();
    kept.key = key;
    kept.mac = mac;
    kept.seq = quint8(seq & 0xff);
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

std::vector<QString> KeptRequests::Forget(const MacAddress& mac)
{
    // A device's keys share its MAC's digits and the underscore, so they lie together in the map.
    const QString prefix = KeyPrefix(mac);
    std::vector<QString> forgotten;
    for (auto it = msgMap.lower_bound(prefix); it != msgMap.end() && it->first.startsWith(prefix);) {
        forgotten.push_back(it->first);
        it = Erase(it);
    }
    return forgotten;
}

KeptRequests::Place KeptRequests::Erase(Place place)
{
    if (place->second.inFlight)
        --inFlight;
    return msgMap.erase(place);
}

void KeptRequests::Sent(const QString& key)
{
    const auto place = msgMap.find(key);
    if (place == msgMap.end())
        return;
    msgInfo& kept = place->second;
    kept.sentAt = steadyClock();
    if (!std::exchange(kept.inFlight, true))
        ++inFlight;
    sentOrder.emplace_back(*kept.sentAt, key);
}

const msgInfo* KeptRequests::Find(const QString& key) const
{
    const auto place = msgMap.find(key);
    return place == msgMap.end() ? nullptr : &place->second;
}

bool KeptRequests::Answered(const QString& key)
{
    const auto place = msgMap.find(key);
    if (place == msgMap.end())
        return false;
    const bool flying = place->second.inFlight;
    Erase(place);
    return flying;
}

int KeptRequests::InFlight(std::chrono::milliseconds window)
{
    const auto now = steadyClock();
    while (!sentOrder.empty() && now - sentOrder.front().first > window) {
        const auto& [sentAt, key] = sentOrder.front();
        if (const auto place = msgMap.find(key);
            place != msgMap.end() && place->second.inFlight && place->second.sentAt == sentAt) {
            place->second.inFlight = false;
            --inFlight;
        }
        sentOrder.pop_front();
    }
    return inFlight;
}

std::optional<std::chrono::steady_clock::time_point> KeptRequests::AwaitedSince(const MacAddress& mac) const
{
    const QString prefix = KeyPrefix(mac);
    std::optional<std::chrono::steady_clock::time_point> since;
    for (auto it = msgMap.lower_bound(prefix); it != msgMap.end() && it->first.startsWith(prefix); ++it) {
        if (it->second.sentAt && (!since || *it->second.sentAt < *since))
            since = it->second.sentAt;
    }
    return since;
}

void KeptRequests::Clear()
{
    msgMap.clear();
    sentOrder.clear();
    inFlight = 0;
}
