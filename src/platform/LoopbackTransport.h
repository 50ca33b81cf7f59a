#pragma once
#include "platform/DatagramTransport.h"

#include <QByteArray>
#include <QObject>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class LoopbackTransport;

// A layer-2 segment inside the process: the transports opened on it reach one another as
// hosts on one cable do, with no socket, no namespace and nothing on any network. A datagram
// to 255.255.255.255 reaches every transport open on its port (the sender too, as a kernel
// socket on that port would), one to an address the transport that holds it; each arrives
// through the event loop, never inside the send. The segment outlives its transports.
class LoopbackSegment {
public:
    // The hosts' addresses (host byte order): a transport opens only on one of them, or on
    // none (any address). A datagram from a transport on no address comes from the first.
    explicit LoopbackSegment(std::vector<quint32> addresses);
    ~LoopbackSegment();
    LoopbackSegment(const LoopbackSegment&) = delete;
    LoopbackSegment& operator=(const LoopbackSegment&) = delete;

    // Hands every datagram on its way to its receiver now, and those that the receivers send
    // meanwhile, until none is left.
    void DeliverAll();

private:
    friend class LoopbackTransport;
    bool Holds(quint32 address) const;
    void Carry(QByteArrayView bytes, const Endpoint& from, const Endpoint& to);

    std::vector<quint32> addresses;
    std::vector<LoopbackTransport*> members;
    quint16 nextPort = 49152;
};

// A transport on a LoopbackSegment.
class LoopbackTransport : public DatagramTransport {
public:
    // `port` 0: one the segment chooses when it opens.
    explicit LoopbackTransport(LoopbackSegment& segment, quint16 port = 0);
    ~LoopbackTransport() override;

    int Open(const Adapter& adapter, DatagramReceiver* receiver, Load load) override;
    // Always allowed: the segment has no permissions.
    int EnableBroadcast() override;
    int SendTo(QByteArrayView bytes, const Endpoint& to) override;
    int LastError() const override { return lastError; }
    void Close() override;
    bool IsOpen() const override { return open; }
    quint16 LocalPort() const override { return open ? port : 0; }
    int BoundInterface() const override { return 0; }
    quint32 BoundAddress() const override { return address; }

    // Reading fails with `error` once what is already on its way has arrived, as a kernel
    // socket's can.
    void FailReceiving(int error);
    // Sends fail with `error` (0: they succeed again).
    void FailSending(int error) { sendError = error; }

private:
    friend class LoopbackSegment;
    void Arrive(QByteArray bytes, const Endpoint& from);
    void PostDelivery();
    // Hands on what waits; false when nothing did or the transport went meanwhile.
    bool DeliverWaiting();

    LoopbackSegment& segment;
    quint16 port;
    quint32 address = 0;
    bool open = false;
    int lastError = 0;
    int sendError = 0;
    DatagramReceiver* receiver = nullptr;
    // A datagram, or (empty bytes and an error) the end of reading.
    struct Arrival {
        QByteArray bytes;
        Endpoint from;
        int error = 0;
    };
    std::deque<Arrival> waiting;
    bool deliveryPosted = false;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
};
