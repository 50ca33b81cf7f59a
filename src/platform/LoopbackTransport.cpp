/*
 * Moves datagrams between transports in one process by way of queues. SendTo gives the bytes a
 * source address, and Carry puts a copy in the queue of each open member that matches port and
 * destination. PostDelivery schedules one call on the event loop, where DeliverWaiting hands the
 * queue to the receiver in order. DeliverAll takes that last step at once, without the event loop.
 */
#include "platform/LoopbackTransport.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>

namespace {

// The dotted IPv4 address in `text` (host byte order); false when it is none.
bool ParseAddress(const QString& text, quint32* address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint number = part.toUInt(&ok);
        if (!ok || number > 255)
            return false;
        value = value << 8 | number;
    }
    *address = value;
    return true;
}

} // namespace

LoopbackSegment::LoopbackSegment(std::vector<quint32> addresses)
    : addresses(std::move(addresses))
{
}

LoopbackSegment::~LoopbackSegment()
{
    Q_ASSERT(members.empty());
}

bool LoopbackSegment::Holds(quint32 address) const
{
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

void LoopbackSegment::Carry(QByteArrayView bytes, const Endpoint& from, const Endpoint& to)
{
    // Copied first: a receiver that joins while the datagram travels does not get it.
    const std::vector<LoopbackTransport*> reached = members;
    for (LoopbackTransport* member : reached) {
        if (!member->open || member->port != to.port)
            continue;
        // A member opened on no address (0) takes datagrams for any destination on its port.
        if (to.address == kDeviceBroadcast.address || member->address == 0 || member->address == to.address)
            member->Arrive(bytes.toByteArray(), from);
    }
}

void LoopbackSegment::DeliverAll()
{
    // A receiver may send to a member this round has already passed, so rounds go on until one
    // delivers nothing.
    bool delivered = true;
    while (delivered) {
        delivered = false;
        const std::vector<LoopbackTransport*> now = members;
        for (LoopbackTransport* member : now) {
            // A receiver may have closed or destroyed other members meanwhile.
            if (std::find(members.begin(), members.end(), member) != members.end() && member->DeliverWaiting())
                delivered = true;
        }
    }
}

LoopbackTransport::LoopbackTransport(LoopbackSegment& segment, quint16 port)
    : segment(segment)
    , port(port)
{
    segment.members.push_back(this);
}

LoopbackTransport::~LoopbackTransport()
{
    auto& members = segment.members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
}

int LoopbackTransport::Open(const Adapter& adapter, DatagramReceiver* datagramReceiver, Load)
{
    receiver = datagramReceiver;
    quint32 chosen = 0;
    if (!adapter.address.isEmpty() && !ParseAddress(adapter.address, &chosen))
        return lastError = EINVAL;
    if (chosen && !segment.Holds(chosen))
        return lastError = EADDRNOTAVAIL;
    address = chosen;
    // The chosen port is kept through Close, so opening again uses the same one.
    if (!port)
        port = segment.nextPort++;
    open = true;
    return 0;
}

int LoopbackTransport::EnableBroadcast()
{
    return 0;
}

int LoopbackTransport::SendTo(QByteArrayView bytes, const Endpoint& to)
{
    if (!open || sendError) {
        lastError = open ? sendError : EBADF;
        return -1;
    }
    const quint32 from = address ? address : (segment.addresses.empty() ? 0 : segment.addresses.front());
    segment.Carry(bytes, {from, port}, to);
    return int(bytes.size());
}

void LoopbackTransport::Close()
{
    open = false;
    // Datagrams not yet handed over are lost; a call already posted then finds an empty queue.
    waiting.clear();
}

void LoopbackTransport::FailReceiving(int error)
{
    waiting.push_back({{}, {}, error});
    PostDelivery();
}

void LoopbackTransport::Arrive(QByteArray bytes, const Endpoint& from)
{
    waiting.push_back({std::move(bytes), from, 0});
    PostDelivery();
}

void LoopbackTransport::PostDelivery()
{
    // One posted call empties the whole queue, so further arrivals need none of their own.
    if (std::exchange(deliveryPosted, true))
        return;
    // Destroying the transport destroys `context`, and Qt then drops the pending call instead of
    // running it on a dead `this`.
    QMetaObject::invokeMethod(
        context.get(),
        [this] {
            // Cleared first, because a receiver may destroy the transport during DeliverWaiting.
            deliveryPosted = false;
            DeliverWaiting();
        },
        Qt::QueuedConnection);
}

bool LoopbackTransport::DeliverWaiting()
{
    // The transport is no QObject, so its `context` stands in for it: once `alive` is null, no
    // field may be read.
    const QPointer<QObject> alive = context.get();
    bool delivered = false;
    while (alive && open && receiver && !waiting.empty()) {
        Arrival arrival = std::move(waiting.front());
        // Taken off before the receiver is called, which may close the transport and so clear the
        // queue.
        waiting.pop_front();
        delivered = true;
        if (arrival.error) {
            lastError = arrival.error;
            Close();
            receiver->OnReceiveFailed(arrival.error);
            return false;
        }
        receiver->OnDatagram(arrival.bytes, arrival.from);
    }
    return delivered && alive;
}
