#pragma once
#include "platform/Adapter.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Both device protocols (bootloader and management) talk to this UDP port.
inline constexpr quint16 kDevicePort = 1467;

// An IPv4 address (host byte order) in dotted decimal, "192.168.1.1": the one place that
// writes one, for adapters, senders and the addresses devices report alike.
QString Ipv4Text(quint32 address);

// An IPv4 address and a UDP port, both in host byte order.
struct Endpoint {
    quint32 address = 0;
    quint16 port = 0;

    // The address in dotted decimal, "192.168.1.1".
    QString AddressText() const;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// Where the tool sends everything: 255.255.255.255, the devices' port.
inline constexpr Endpoint kDeviceBroadcast{0xffffffffu, kDevicePort};

// What a transport hands on. Both operations run on the thread that opened the transport,
// never inside one of its sends, and may send, close the transport or destroy it.
class DatagramReceiver {
public:
    virtual ~DatagramReceiver() = default;
    // One whole datagram from `sender`; a zero byte follows it in memory. Valid during the call.
    virtual void OnDatagram(QByteArrayView bytes, const Endpoint& sender) = 0;
    // Reading failed with this error number (errno); nothing more arrives.
    virtual void OnReceiveFailed(int error) = 0;
};

// Datagrams to and from endpoints on one adapter's segment: the kernel's UDP socket
// (AsyncUdpSocket), or an in-process segment (LoopbackTransport). Errors are the operating
// system's error numbers.
class DatagramTransport {
public:
    // What the owner expects to arrive.
    enum class Load {
        Light,
        // Hundreds of devices answering one broadcast at the same moment.
        Bursts,
    };

    virtual ~DatagramTransport() = default;

    // Opens on the adapter (no address: any) and a port of the transport's choosing; what
    // arrives goes to `receiver` (not owned). 0, or the error number: an address that the
    // adapter does not have gives EADDRNOTAVAIL.
    virtual int Open(const Adapter& adapter, DatagramReceiver* receiver, Load load) = 0;
    // Lets sends reach broadcast addresses; 0 or the error number.
    virtual int EnableBroadcast() = 0;
    // The count sent, or -1 with LastError() set.
    virtual int SendTo(QByteArrayView bytes, const Endpoint& to) = 0;
    virtual int LastError() const = 0;
    // Nothing is sent or received any more.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual quint16 LocalPort() const = 0;
    // The adapter's interface index and address (host byte order) while held to one; 0 otherwise.
    virtual int BoundInterface() const = 0;
    virtual quint32 BoundAddress() const = 0;
    // Whether a send's error only means "try later": the datagram was dropped, nothing more.
    static bool IsWouldBlock(int error);
};

// Makes a transport for each Start of a service; the kernel's by default.
using TransportFactory = std::function<std::unique_ptr<DatagramTransport>()>;
