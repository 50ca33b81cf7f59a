#include "mgmt/TolverinBootloaderToolUdpSocket.h"

#include "api/ApiFraming.h"

#include <cstring>
#include <new>

TolverinBootloaderToolUdpSocket::TolverinBootloaderToolUdpSocket(TolverinBootloaderToolUdpSocketF* callback,
                                                                 const MacAddress& localMac, const Adapter& adapter,
                                                                 std::unique_ptr<DatagramTransport> transport,
                                                                 MessageBoxes& messages, Diagnostics& diagnostics,
                                                                 Clock clock)
    : callback(callback)
    , localMac(localMac)
    , transport(std::move(transport))
    , messages(messages)
    , diagnostics(diagnostics)
    , requests(std::move(clock))
{
    // Hundreds of devices answer one probe at the same moment.
    if (const int error = this->transport->Open(adapter, this, DatagramTransport::Load::Bursts)) {
        messages.Show(QString::asprintf("Service UDP Socket Create() failed: %d", error), MessageIcon::Exclamation);
        createFailed = true;
        return;
    }
    if (const int error = this->transport->EnableBroadcast())
        messages.Show(QString::asprintf("Turning on broadcast failed with error: %d", error), MessageIcon::Exclamation);
}

TolverinBootloaderToolUdpSocket::~TolverinBootloaderToolUdpSocket()
{
    requests.Clear();
    transport->Close();
}

void TolverinBootloaderToolUdpSocket::SendProbe()
{
    if (createFailed)
        return;
    requests.Purge();
    // Picks up the turn of requests whose answers never came, should none come any more.
    SendWaiting();
    char probe[kHeaderLength];
    EncodeHeader({0, MacAddress::Broadcast(), MacAddress()}, probe);
    SendDatagram(probe, kHeaderLength);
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

    RequestKey key;
    const int seq = requests.Keep(*mac, request, &key);
    if (seq < 0)
        return seq;
    EncodeHeader({quint16(seq), *mac, localMac}, datagram.data());
    std::memcpy(datagram.data() + kHeaderLength, text.constData(), size_t(n));

    // Kept before it is sent: a failed send leaves it for the purge.
    const auto [place, added] = waiting.try_emplace(*mac);
    WaitingDevice& device = place->second;
    device.requests.append({key, std::move(datagram)});
    if (added) {
        device.answered = answered.count(*mac) != 0;
        if (device.answered) {
            device.turn = answeredTurns.insert(answeredTurns.end(), *mac);
        } else {
            device.turn = firstTurns.insert(firstTurns.begin(), *mac);
        }
    }
    SendWaiting();
    return 0;
}

bool TolverinBootloaderToolUdpSocket::TakeWaiting(MacAddress* mac, RequestKey* key, QByteArray* datagram)
{
    std::list<MacAddress>& turns = answeredTurns.empty() ? firstTurns : answeredTurns;
    if (turns.empty())
        return false;
    const auto place = waiting.find(turns.front());
    WaitingDevice& device = place->second;
    *mac = place->first;
    *key = device.requests.front().key;
    *datagram = std::move(device.requests.front().datagram);
    device.requests.erase(device.requests.begin());
    if (device.requests.empty()) {
        turns.pop_front();
        waiting.erase(place);
    } else if (device.answered) {
        // Its next request waits behind those of the other devices that answered.
        answeredTurns.splice(answeredTurns.end(), answeredTurns, device.turn);
    }
    return true;
}

void TolverinBootloaderToolUdpSocket::SendWaiting()
{
    MacAddress mac;
    RequestKey key;
    QByteArray datagram;
    // Nothing waiting is the common case, and counting what is in flight costs a clock.
    while (!waiting.empty() && requests.InFlight(kInFlight) < kMaxInFlight && TakeWaiting(&mac, &key, &datagram)) {
        requests.Sent(key);
        if (SendDatagram(datagram.constData(), int(datagram.size())) >= 0)
            callback->OnRequestSent(mac);
    }
}

AwaitedReply TolverinBootloaderToolUdpSocket::Awaited(const MacAddress& mac) const
{
    return requests.Awaited(mac);
}

void TolverinBootloaderToolUdpSocket::ForgetRequests(const MacAddress& mac)
{
    requests.Forget(mac);
    // Nor does a forgotten request still waiting for its turn go out.
    if (const auto place = waiting.find(mac); place != waiting.end()) {
        (place->second.answered ? answeredTurns : firstTurns).erase(place->second.turn);
        waiting.erase(place);
    }
    SendWaiting();
}

int TolverinBootloaderToolUdpSocket::SendDatagram(const char* data, int length)
{
    const int sent = transport->SendTo(QByteArrayView(data, length), kDeviceBroadcast);
    // Not shown in a box: the scan timer would raise it again every two seconds.
    if (sent == -1 && !DatagramTransport::IsWouldBlock(transport->LastError()))
        diagnostics.Write(QByteArray("Socket failed to send: ") + QByteArray::number(transport->LastError()) + '\n');
    return sent;
}

void TolverinBootloaderToolUdpSocket::OnReceiveFailed(int)
{
    messages.Show(QStringLiteral("Error occurred"), MessageIcon::Exclamation);
    transport->Close();
}

void TolverinBootloaderToolUdpSocket::OnDatagram(QByteArrayView bytes, const Endpoint&)
{
    // An empty datagram is valid UDP that any host could send; it must not end the scan.
    // One that fills the buffer or more was cut short, so it is dropped whole.
    if (bytes.isEmpty() || bytes.size() >= kReceiveBufferLength)
        return;
    ParseDatagram(bytes.data(), int(bytes.size()));
}

void TolverinBootloaderToolUdpSocket::ParseDatagram(const char* data, int n)
{
    const std::optional<ManagementHeader> header = DecodeHeader(data, n);
    if (!header || header->source.IsZero())
        return;
    if (header->destination != MacAddress::Broadcast() && header->destination != localMac)
        return;
    if (header->seq == 0) {
        callback->OnDiscoveryReply(reinterpret_cast<const quint8*>(data) + ManagementHeader::kSourceOffset,
                                   n - ManagementHeader::kSourceOffset);
        return;
    }

    const RequestKey key{header->source, quint8(header->seq & 0xff)};
    const msgInfo* kept = requests.Find(key);
    if (!kept)
        return;
    const char* text = data + kHeaderLength;
    const void* zero = std::memchr(text, 0, size_t(n - kHeaderLength));
    const qsizetype textLength = zero ? static_cast<const char*>(zero) - text : n - kHeaderLength;
    // Before the callback, which asks the device's next question: that one goes before the
    // requests of devices that never answered.
    if (answered.insert(header->source).second) {
        if (const auto place = waiting.find(header->source); place != waiting.end() && !place->second.answered) {
            answeredTurns.splice(answeredTurns.end(), firstTurns, place->second.turn);
            place->second.answered = true;
        }
    }
    callback->OnApiReply(header->source, kept->request, QByteArrayView(text, textLength));
    // Removed only once the callback has returned: it may send requests of its own meanwhile,
    // and those must pass this key over.
    if (requests.Answered(key))
        SendWaiting();
}
