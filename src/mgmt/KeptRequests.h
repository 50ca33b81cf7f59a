#pragma once
#include "platform/MacAddress.h"

#include <QString>
#include <QTime>

#include <functional>
#include <map>
#include <vector>

// One request kept until its reply arrives or the purge finds it stale.
struct msgInfo {
    msgInfo() = default;
    msgInfo(const msgInfo&) = default;
    msgInfo& operator=(const msgInfo&) = default;
    virtual ~msgInfo() = default;

    QTime time; // only its minute is read
    QString key;
    MacAddress mac;
    quint8 seq = 0; // low 8 bits of the sequence number
    QString request;
};

// The management socket's requests that wait for their replies, and the sequence numbers
// they go out with. A request and its reply meet under a key of the device's MAC and the low
// byte of the sequence number. Nothing here touches the network.
class KeptRequests {
public:
    // The local wall-clock time, which ages kept requests.
    using Clock = std::function<QTime()>;

    explicit KeptRequests(Clock clock);

    // The local wall-clock time. QTime::currentTime would ask the file system whether the
    // time zone changed, once for every request kept: a tenth of a large scan's time.
    static QTime LocalTime();

    // "%02x%02x%02x%02x%02x%02x_%d" of the MAC and the low byte of `seq`: 001122aabbcc_2.
    static QString KeyText(const MacAddress& mac, int seq);
    // What every key of the device begins with.
    static QString KeyPrefix(const MacAddress& mac);

    // Keeps `request` for `mac` under the next sequence number, which it returns (and the key
    // in `key`); -16 while every low byte is kept for the device. A number whose key is kept is
    // passed over; the numbers run 2 to 65534, then 2 again.
    int Keep(const MacAddress& mac, const QString& request, QString* key = nullptr);
    // Drops the requests kept in a minute more than one away from the clock's, without
    // wrap-around: one kept in minute 58 or 59 goes at the first purge of the next hour's minute 0.
    void Purge();
    // Drops every request kept for `mac`; returns their keys.
    std::vector<QString> Forget(const MacAddress& mac);

    // The last sequence number used; 1 before the first request.
    int seq = 1;
    std::map<QString, msgInfo> msgMap;

private:
    Clock clock;
};
