#include "mgmt/TolverinBootloaderToolUdpSocket.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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
    lateTimer.setSingleShot(true);
    QObject::connect(&lateTimer, &QTimer::timeout, [this] { CheckLateReplies(); });
    sendOn.setSingleShot(true);
    // A coarse timer may fire a little early, while the oldest place is still within its
    // window: the waiting requests would then sit out a whole second period.
    sendOn.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sendOn, &QTimer::timeout, [this] { SendWaiting(); });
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

int TolverinBootloaderToolUdpSocket::SendProbe()
{
    if (createFailed)
        return -1;
    requests.Purge();
    // Picks up the turn of requests whose answers never came, should none come any more.
    SendWaiting();
    char probe[kHeaderLength];
    EncodeHeader({0, MacAddress::Broadcast(), MacAddress()}, probe);
    return SendDatagram(probe, kHeaderLength);
}

int TolverinBootloaderToolUdpSocket::SendRequest(QByteArray request, const MacAddress* mac)
{
    if (!mac)
        return -22;
    const int n = int(request.size());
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
    std::memcpy(datagram.data() + kHeaderLength, request.constData(), size_t(n));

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
            device.since = std::chrono::steady_clock::now();
        }
    }
    SendWaiting();
    return 0;
}

std::list<MacAddress>::iterator TolverinBootloaderToolUdpSocket::NextTurn()
{
    // Whatever waits, a share of the turns goes to devices never heard from, and half of that
    // to the one that has waited longest: newest first alone would let strangers heard after a
    // device keep it waiting for as long as they keep coming, and oldest first alone would
    // put a device just heard behind every stranger heard before it.
    const bool firstsTurn = !firstTurns.empty() && (answeredTurns.empty() || turnsTaken % kFirstTurnShare == 0);
    ++turnsTaken;
    if (!firstsTurn)
        return answeredTurns.begin();
    return firstTurnsTaken++ % 2 == 0 ? std::prev(firstTurns.end()) : firstTurns.begin();
}

bool TolverinBootloaderToolUdpSocket::TakeWaiting(MacAddress* mac, RequestKey* key, QByteArray* datagram)
{
    if (answeredTurns.empty() && firstTurns.empty())
        return false;
    const auto turn = NextTurn();
    const auto place = waiting.find(*turn);
    WaitingDevice& device = place->second;
    *mac = place->first;
    *key = device.requests.front().key;
    *datagram = std::move(device.requests.front().datagram);
    device.requests.erase(device.requests.begin());
    if (device.requests.empty()) {
        (device.answered ? answeredTurns : firstTurns).erase(turn);
        waiting.erase(place);
    } else if (device.answered) {
        // Its next request waits behind those of the other devices that answered.
        answeredTurns.splice(answeredTurns.end(), answeredTurns, device.turn);
    }
    return true;
}

void TolverinBootloaderToolUdpSocket::DropStaleFirstRequests()
{
    if (firstTurns.empty())
        return;
    // The list's back is its oldest: nothing joins it but at the front.
    const auto now = std::chrono::steady_clock::now();
    while (!firstTurns.empty()) {
        const auto place = waiting.find(firstTurns.back());
        if (now - place->second.since <= kFirstTurnWait)
            return;
        requests.Forget(place->first);
        firstTurns.pop_back();
        waiting.erase(place);
    }
}

void TolverinBootloaderToolUdpSocket::SendWaiting()
{
    DropStaleFirstRequests();
    MacAddress mac;
    RequestKey key;
    QByteArray datagram;
    // Nothing waiting is the common case, and counting what is in flight costs a clock.
    while (!waiting.empty() && requests.InFlight(kInFlight) < kMaxInFlight && TakeWaiting(&mac, &key, &datagram)) {
        // A request the purge took while it waited still goes, as it always did.
        msgInfo* kept = Launch(key, TimeoutOf(mac));
        const QByteArray& bytes = kept ? (kept->datagram = std::move(datagram)) : datagram;
        if (SendDatagram(bytes.constData(), int(bytes.size())) >= 0)
            callback->OnRequestSent(mac);
    }
    // Every place is taken: the oldest comes free within kInFlight.
    if (!waiting.empty() && !sendOn.isActive())
        sendOn.start(kInFlight);
}

void TolverinBootloaderToolUdpSocket::DeviceAnswered(const MacAddress& mac)
{
    if (!answered.insert(mac).second)
        return;
    if (const auto place = waiting.find(mac); place != waiting.end() && !place->second.answered) {
        answeredTurns.splice(answeredTurns.end(), firstTurns, place->second.turn);
        place->second.answered = true;
    }
}

RoundTrip::Duration TolverinBootloaderToolUdpSocket::TimeoutOf(const MacAddress& mac) const
{
    const auto found = roundTrips.find(mac);
    return found == roundTrips.end() ? RoundTrip::Duration(RoundTrip::kInitial) : found->second.Timeout();
}

msgInfo* TolverinBootloaderToolUdpSocket::Launch(const RequestKey& key, RoundTrip::Duration timeout)
{
    // Its time-out runs from here: the time it waited for its place was the tool's, not the
    // device's.
    msgInfo* kept = requests.Sent(key, timeout);
    if (!kept)
        return nullptr;
    deadlines.push({*kept->sentAt + timeout, key, kept->sentSerial});
    Arm();
    return kept;
}

void TolverinBootloaderToolUdpSocket::Arm()
{
    if (deadlines.empty()) {
        lateTimer.stop();
        return;
    }
    const auto at = deadlines.top().at;
    // Requests mostly leave in the order of their time-outs: the timer seldom moves.
    if (lateTimer.isActive() && armedFor <= at)
        return;
    armedFor = at;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - requests.Now()).count();
    lateTimer.start(int(std::max<decltype(wait)>(0, wait)));
}

void TolverinBootloaderToolUdpSocket::CheckLateReplies()
{
    // While the transport holds datagrams not yet handed on, one of them may be the reply:
    // the tool's own queue is no loss on the air, so they go first. Nor is the probe's own
    // burst: every device answers it at once, and a reply on its way queues behind those
    // answers, so nothing is late until they have stopped coming (kProbeAnswersGap). A reply
    // held back longer than any time-out is taken as lost, so that a flood cannot hold every
    // copy back.
    constexpr std::chrono::milliseconds kRecheck{5};
    const auto now = requests.Now();
    while (!deadlines.empty() && deadlines.top().at <= now) {
        const Deadline due = deadlines.top();
        const msgInfo* kept = requests.Find(due.key);
        if (kept && kept->sentSerial == due.serial
            && (now < lastDiscoveryReply + kProbeAnswersGap || transport->Waiting())
            && now < due.at + RoundTrip::kCeiling) {
            armedFor = now + kRecheck;
            lateTimer.start(int(kRecheck.count()));
            return;
        }
        deadlines.pop();
        if (kept && kept->sentSerial == due.serial)
            OnLate(due.key);
    }
    Arm();
}

void TolverinBootloaderToolUdpSocket::OnLate(const RequestKey& key)
{
    const msgInfo& kept = *requests.Find(key);
    const auto timeout = RoundTrip::BackedOff(kept.timeout);
    if (const auto found = roundTrips.find(key.mac); found != roundTrips.end())
        found->second.BackOff();
    // A device that never answered has its copy only when no request waits for its turn: the
    // requests of those that answered, and first requests, go before it, as its first one did,
    // so that a flood of made-up MACs cannot fill the places in flight with copies.
    const bool mayGoAgain = requests.Now() + timeout <= *kept.firstSentAt + kReplyTimeout
                            && (answered.count(key.mac) != 0 || waiting.empty());
    // The callback may forget the request and send another.
    if (callback->OnReplyLate(key.mac) != LateReply::SendAgain || !mayGoAgain)
        return;
    const msgInfo* again = Launch(key, timeout);
    if (!again)
        return;
    ++resends;
    SendDatagram(again->datagram.constData(), int(again->datagram.size()));
}

AwaitedReply TolverinBootloaderToolUdpSocket::Awaited(const MacAddress& mac) const
{
    return requests.Awaited(mac);
}

void TolverinBootloaderToolUdpSocket::ForgetRequests(const MacAddress& mac)
{
    requests.Forget(mac);
    // A MAC that never proved itself is likely a forger's, whose records make room for one
    // another without end: what its replies taught goes with its requests.
    if (!answered.count(mac))
        roundTrips.erase(mac);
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
        lastDiscoveryReply = requests.Now();
        callback->OnDiscoveryReply(reinterpret_cast<const quint8*>(data) + ManagementHeader::kSourceOffset,
                                   n - ManagementHeader::kSourceOffset);
        return;
    }

    const RequestKey key{header->source, quint8(header->seq & 0xff)};
    const msgInfo* kept = requests.Find(key);
    if (!kept)
        return;
    // A reply to a request sent more than once cannot say which copy it answers.
    if (kept->copies == 1)
        roundTrips[header->source].Sample(requests.Now() - *kept->sentAt);
    const char* text = data + kHeaderLength;
    const void* zero = std::memchr(text, 0, size_t(n - kHeaderLength));
    const qsizetype textLength = zero ? static_cast<const char*>(zero) - text : n - kHeaderLength;
    callback->OnApiReply(header->source, kept->request, QByteArrayView(text, textLength));
    // Removed only once the callback has returned: it may send requests of its own meanwhile,
    // and those must pass this key over.
    if (requests.Answered(key))
        SendWaiting();
}
