#include "mgmt/TolverinBootloaderToolUdpSocket.h"

#include "api/ApiFraming.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <tuple>

namespace {

// The tag is compared together with its terminating zero.
constexpr char kTag[9] = {'K', 'e', 'l', '-', 'V', 'o', 'r', 'a', '\0'};
constexpr int kSeqOffset = 10;
constexpr int kDestinationOffset = 14;
constexpr int kSourceOffset = 20;

void WriteHeader(char* out, int seq, const MacAddress& destination, const MacAddress& source)
{
    std::memset(out, 0, TolverinBootloaderToolUdpSocket::kHeaderLength);
    std::memcpy(out, kTag, sizeof kTag);
    out[kSeqOffset] = char(seq & 0xff);
    out[kSeqOffset + 1] = char((seq >> 8) & 0xff);
    std::memcpy(out + kDestinationOffset, destination.data(), 6);
    std::memcpy(out + kSourceOffset, source.data(), 6);
}

} // namespace

TolverinBootloaderToolUdpSocket::TolverinBootloaderToolUdpSocket(TolverinBootloaderToolUdpSocketF* callback,
                                                                 const MacAddress& localMac,
                                                                 const QString& bindAddress, Clock clock)
    : localMac(localMac)
    , callback(callback)
    , clock(std::move(clock))
{
    sinceCreation.start();
    if (!Create(bindAddress)) {
        ShowMessageBox(QString::asprintf("Service UDP Socket Create() failed: %d", LastError()), MessageIcon::Exclamation);
        createFailed = 1;
        return;
    }
    // Hundreds of devices answer one probe at the same moment; what the kernel cannot hold is
    // a device missing from the list.
    EnlargeReceiveBuffer();
    if (const int error = EnableBroadcast())
        ShowMessageBox(QString::asprintf("Turning on broadcast failed with error: %d", error), MessageIcon::Exclamation);
}

TolverinBootloaderToolUdpSocket::~TolverinBootloaderToolUdpSocket()
{
    msgMap.clear();
    Close();
}

QTime TolverinBootloaderToolUdpSocket::LocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return QTime(local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000));
}

QString TolverinBootloaderToolUdpSocket::KeyText(const MacAddress& mac, int seq)
{
    // "%02x%02x%02x%02x%02x%02x_%d", written out by hand: every request and every reply
    // needs its key, and a printf-style formatter made that a fifth of a large scan's work.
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

void TolverinBootloaderToolUdpSocket::SendProbe()
{
    if (createFailed)
        return;
    Purge(clock());
    // Picks up the turn of requests whose answers never came, should none come any more.
    SendWaiting();
    char probe[kHeaderLength];
    WriteHeader(probe, 0, MacAddress::Broadcast(), MacAddress());
    SendDatagram(probe, kHeaderLength);
}

void TolverinBootloaderToolUdpSocket::Purge(const QTime& now)
{
    // Minutes of the hour without wrap-around: a request kept in minute 58 or 59 goes at the
    // first purge of the next hour's minute 0.
    for (auto it = msgMap.begin(); it != msgMap.end();) {
        const int d = now.minute() - it->second.time.minute();
        if (d > 1 || d < -1)
            it = msgMap.erase(it);
        else
            ++it;
    }
}

int TolverinBootloaderToolUdpSocket::SendRequest(QString request, const MacAddress* mac)
{
    if (!mac)
        return -22;
    const QByteArray text = WideToAnsi(request);
    const int n = int(text.size());
    if (n > kMaxTextLength)
        return -7;
    QByteArray datagram;
    try {
        datagram.resize(n + kHeaderLength);
    } catch (const std::bad_alloc&) {
        return -12;
    }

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
        key = KeyText(*mac, seq);
        bool added = false;
        std::tie(place, added) = msgMap.try_emplace(key);
        if (added)
            break;
    }
    WriteHeader(datagram.data(), seq, *mac, localMac);
    std::memcpy(datagram.data() + kHeaderLength, text.constData(), size_t(n));
    msgInfo& kept = place->second;
    kept.time = clock();
    kept.key = key;
    kept.mac = *mac;
    kept.seq = quint8(seq & 0xff);
    kept.request = request;

    // Kept before it is sent: a failed send leaves it for the purge.
    waiting.push_back({key, std::move(datagram)});
    SendWaiting();
    return 0;
}

void TolverinBootloaderToolUdpSocket::SendWaiting()
{
    const qint64 now = sinceCreation.elapsed();
    while (!sentOrder.empty() && now - sentOrder.front().first > kInFlightMs) {
        const auto& [sentAt, key] = sentOrder.front();
        if (const auto flying = inFlight.constFind(key); flying != inFlight.cend() && *flying == sentAt)
            inFlight.erase(flying);
        sentOrder.pop_front();
    }
    while (!waiting.empty() && inFlight.size() < kMaxInFlight) {
        const WaitingRequest next = std::move(waiting.front());
        waiting.pop_front();
        inFlight.insert(next.key, now);
        sentOrder.emplace_back(now, next.key);
        SendDatagram(next.datagram.constData(), int(next.datagram.size()));
    }
}

void TolverinBootloaderToolUdpSocket::ForgetRequests(const MacAddress& mac)
{
    // A device's keys share its MAC's digits and the underscore, so they lie together in the map.
    const QString prefix = KeyText(mac, 0).chopped(1);
    for (auto it = msgMap.lower_bound(prefix); it != msgMap.end() && it->first.startsWith(prefix);) {
        inFlight.remove(it->first);
        it = msgMap.erase(it);
    }
    // Nor does a forgotten request still waiting for its turn go out.
    std::erase_if(waiting, [&](const WaitingRequest& request) { return request.key.startsWith(prefix); });
    SendWaiting();
}

int TolverinBootloaderToolUdpSocket::SendDatagram(const char* data, int length)
{
    const int sent = SendBroadcast(data, length);
    // Not shown in a box: the scan timer would raise it again every two seconds.
    if (sent == -1 && !IsWouldBlock(LastError()))
        std::fprintf(stderr, "Socket failed to send: %d\n", LastError());
    return sent;
}

void TolverinBootloaderToolUdpSocket::OnReceive(int)
{
    // Not zeroed: the read fills what is parsed, and clearing 64 KiB for every datagram of a
    // few hundred bytes showed in the profile of a large scan.
    char buffer[kReceiveBufferLength];
    const int n = ReceiveFrom(buffer, kReceiveBufferLength);
    if (n == -1) {
        if (!IsWouldBlock(LastError())) {
            ShowMessageBox(QStringLiteral("Error occurred"), MessageIcon::Exclamation);
            Close();
        }
        return;
    }
    // An empty datagram is valid UDP that any host could send; it must not end the scan.
    // One that fills the buffer or more was cut short, so it is dropped whole.
    if (n == 0 || n >= kReceiveBufferLength)
        return;
    buffer[n] = 0;
    ParseDatagram(buffer, n);
}

void TolverinBootloaderToolUdpSocket::ParseDatagram(const char* data, int n)
{
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    if (n < kHeaderLength || std::memcmp(data, kTag, sizeof kTag) != 0)
        return;
    const MacAddress source = MacAddress::FromBytes(bytes + kSourceOffset);
    if (source.IsZero())
        return;
    const MacAddress destination = MacAddress::FromBytes(bytes + kDestinationOffset);
    if (destination != MacAddress::Broadcast() && destination != localMac)
        return;

    const int sequence = bytes[kSeqOffset] | (bytes[kSeqOffset + 1] << 8);
    if (sequence == 0) {
        callback->OnDiscoveryReply(bytes + kSourceOffset, n - kSourceOffset);
        return;
    }

    const auto kept = msgMap.find(KeyText(source, sequence));
    if (kept == msgMap.end())
        return;
    const char* text = data + kHeaderLength;
    const void* zero = std::memchr(text, 0, size_t(n - kHeaderLength));
    const qsizetype textLength = zero ? static_cast<const char*>(zero) - text : n - kHeaderLength;
    const QString key = kept->first;
    callback->OnApiReply(source, kept->second.request, QString::fromUtf8(text, textLength));
    // Removed only once the callback has returned: it may send requests of its own meanwhile,
    // and one under this same key must still be refused.
    msgMap.erase(key);
    if (inFlight.remove(key))
        SendWaiting();
}
