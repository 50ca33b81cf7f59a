#pragma once
#include "platform/DatagramTransport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <vector>

class DatagramReader;
class QObject;

// A non-blocking IPv4 datagram socket whose "data waiting" notifications arrive through the
// Qt event loop, one OnReceive call per waiting datagram; opened as a transport (Open), it
// hands each datagram to its receiver. Errors are the operating system's error numbers
// (errno); EAGAIN/EWOULDBLOCK is the would-block case. A thread of its own takes datagrams
// off the kernel's queue as they arrive (DatagramReader); OnReceive and ReceiveFrom run on
// the thread that created the socket, in arrival order.
//
// Bound to an adapter's address, it behaves as a socket bound to that address does on the
// platform the device protocols come from: it hears what arrives on that adapter for its
// port, addressed to that address or broadcast (255.255.255.255, or the broadcast address
// of a subnet the adapter has an address in), and what it sends leaves through that adapter
// with that address as source. Devices outside the PC's subnet can only answer by broadcast.
class AsyncUdpSocket : public DatagramTransport {
public:
    // Kernel sockets sharing the port when bursts are expected. Every device answers the
    // probe at once; an ordinary user's receive buffer holds about five hundred of those
    // answers, and the answers of two thousand devices must fit while the reader catches up.
    static constexpr int kBurstReceivers = 8;

    AsyncUdpSocket();
    ~AsyncUdpSocket() override;
    AsyncUdpSocket(const AsyncUdpSocket&) = delete;
    AsyncUdpSocket& operator=(const AsyncUdpSocket&) = delete;

    // Create on a port the system picks; with Load::Bursts, kBurstReceivers receivers and the
    // largest receive buffers the system allows.
    int Open(const Adapter& adapter, DatagramReceiver* receiver, Load load) override;
    // Creates the socket on the adapter (no address: any address, on every adapter) and port
    // (0: chosen by the system). False on failure, with LastError() set; an address that the
    // adapter does not have fails with EADDRNOTAVAIL.
    //
    // With an adapter's address and more than one receiver, what arrives for the address
    // itself is spread over that many kernel sockets sharing the port (SO_REUSEPORT), by
    // sender: each has a receive buffer of its own, so together they hold that many times
    // what one buffer holds. Broadcasts arrive on the first one only; what one sender sends
    // to the address arrives on one of them, in order.
    bool Create(const Adapter& adapter, quint16 port = 0, int receivers = 1);
    // SO_BROADCAST; 0 or the error number.
    int EnableBroadcast() override;
    int Reopen(const Adapter& adapter) override;
    // Makes the socket see only what arrives on one interface (SO_BINDTODEVICE); 0 or errno.
    int BindToDevice(const QByteArray& interfaceName);
    // SO_RCVBUF raised as far as the system allows, on every receiver.
    void EnlargeReceiveBuffer();

    // Sends from the adapter's address; the count sent or -1.
    int SendTo(QByteArrayView bytes, const Endpoint& to) override;
    // Sends to an IPv4 address (host byte order) and port, from `source` when it is not 0
    // (see AllowForeignSource); the count sent or -1.
    int SendTo(const void* data, int length, quint32 address, quint16 port, quint32 source = 0);
    // Lets SendTo use source addresses that no local adapter has (IP_TRANSPARENT, which
    // needs CAP_NET_ADMIN or CAP_NET_RAW): a simulator answers from many devices' addresses.
    // 0 or the error number.
    int AllowForeignSource();
    // Reads one datagram. Returns its full length, which exceeds capacity when it was cut
    // short (the excess is lost), or -1. The sender's address and port are optional. What
    // this socket would not hear on its own adapter is dropped unread.
    int ReceiveFrom(void* buffer, int capacity, QString* senderAddress = nullptr, quint16* senderPort = nullptr);
    void Close() override;

    bool IsOpen() const override { return fd >= 0; }
    // A datagram waits in a kernel queue, in the reader's hands or in its queue for the event
    // loop: on a busy machine the reader may not get a processor for a while.
    bool Waiting() const override;
    // The operating system's descriptor, for reading its options; -1 when closed.
    int SocketDescriptor() const { return fd; }
    quint16 LocalPort() const override;
    int LastError() const override { return lastError; }
    int BoundInterface() const override { return adapterIndex; }
    quint32 BoundAddress() const override { return adapterAddress; }

protected:
    // A datagram is waiting; errorCode is 0. Hands it to the receiver given to Open.
    virtual void OnReceive(int errorCode);

private:
    // 0, or the error number.
    int BindToAdapter(int interfaceIndex, quint32 address);
    // Holds a socket to the chosen adapter and has it report each datagram's adapter and
    // destination (see BindToAdapter); 0 or the error number.
    int HoldToAdapter(int descriptor) const;
    // Binds a socket to the wildcard address and `port`; 0 or the error number.
    static int BindAnyAddress(int descriptor, quint16 port);
    bool Heard(const void* control, size_t controlLength) const;
    // Calls OnReceive for queued datagrams, a slice of time at a time so that the window
    // stays responsive under a burst; what is left waits for the next turn of the loop.
    void Drain();
    void PostDrain();
    // Adds a receiver on the port `fd` is bound to; 0 or the error number.
    int AddReceiver();
    // fd, then moreReceivers.
    std::vector<int> Receivers() const;
    // The kernel holds more than a quarter of what a receiver's buffer allows.
    bool KernelQueueFilling() const;
    // The kernel holds a datagram for some receiver.
    bool KernelQueueHolds() const;

    int fd = -1;
    DatagramReceiver* receiver = nullptr;
    // What Open asked for and what was enabled since, for Reopen.
    Load load = Load::Light;
    bool broadcast = false;
    std::vector<int> moreReceivers; // sharing fd's port; they receive and never send
    int lastError = 0;
    std::unique_ptr<DatagramReader> reader;
    // Lives on the creating thread; the reader's wake-ups are delivered through it.
    std::unique_ptr<QObject> context;
    std::atomic<bool> drainPosted{false};
    quint64 taken = 0; // datagrams and read errors taken from the reader, by OnReceive or ReceiveFrom
    // Set while bound to an adapter's address (host byte order); 0 otherwise.
    int adapterIndex = 0;
    quint32 adapterAddress = 0;
    std::vector<quint32> acceptedDestinations; // the address and every broadcast it hears
};
