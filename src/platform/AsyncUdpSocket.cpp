#include "platform/AsyncUdpSocket.h"

#include "platform/DatagramReader.h"
#include "platform/InterfaceAddresses.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

AsyncUdpSocket::AsyncUdpSocket() = default;

AsyncUdpSocket::~AsyncUdpSocket()
{
    Close();
}

int AsyncUdpSocket::Open(const Adapter& adapter, DatagramReceiver* datagramReceiver, Load load)
{
    receiver = datagramReceiver;
    this->load = load;
    const bool bursts = load == Load::Bursts;
    if (!Create(adapter, 0, bursts ? kBurstReceivers : 1))
        return lastError;
    // What the kernel cannot hold of a burst is a device missing from the list.
    if (bursts)
        EnlargeReceiveBuffer();
    return 0;
}

bool AsyncUdpSocket::Create(const Adapter& adapter, quint16 port, int receivers)
{
    in_addr chosen{};
    chosen.s_addr = htonl(INADDR_ANY);
    if (!adapter.address.isEmpty() && inet_pton(AF_INET, adapter.address.toLatin1().constData(), &chosen) != 1) {
        lastError = EINVAL;
        return false;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    const quint32 address = ntohl(chosen.s_addr);
    int error = address == INADDR_ANY ? 0 : BindToAdapter(adapter.interfaceIndex, address);
    if (!error)
        error = BindAnyAddress(fd, port);
    if (error) {
        lastError = error;
        ::close(fd);
        fd = -1;
        return false;
    }
    if (adapterIndex && receivers > 1) {
        // The first socket took its port alone, so no other program's socket came to share
        // it; only now is it opened to the receivers. Fewer receivers than asked for (a
        // system that refuses sharing, no descriptors left) only means less room.
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0) {
            while (int(moreReceivers.size()) + 1 < receivers && AddReceiver() == 0) {}
        }
    }
    context = std::make_unique<QObject>();
    DatagramReader::Filter filter;
    if (adapterIndex)
        filter = [this](const void* control, size_t controlLength) { return Heard(control, controlLength); };
    reader = std::make_unique<DatagramReader>(Receivers(), std::move(filter), [this] { PostDrain(); });
    return true;
}

int AsyncUdpSocket::AddReceiver()
{
    const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (receiver < 0)
        return errno;
    // Every socket on the port gets its own copy of a broadcast. The first one takes those
    // in; the others let through only what is addressed to the adapter's address, before it
    // takes room in their buffers.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, quint32(SKF_NET_OFF + 16)), // the IPv4 destination
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, adapterAddress, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog filter{sizeof program / sizeof program[0], program};
    const int on = 1;
    int error = 0;
    if (::setsockopt(receiver, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0
        || ::setsockopt(receiver, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
        error = errno;
    if (!error)
        error = HoldToAdapter(receiver);
    if (!error)
        error = BindAnyAddress(receiver, LocalPort());
    if (error) {
        ::close(receiver);
        return error;
    }
    moreReceivers.push_back(receiver);
    return 0;
}

bool AsyncUdpSocket::KernelQueueFilling() const
{
    const auto filling = [](int receiver) {
        quint32 memory[SK_MEMINFO_VARS] = {};
        socklen_t length = sizeof memory;
        return ::getsockopt(receiver, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0
               && memory[SK_MEMINFO_RMEM_ALLOC] > memory[SK_MEMINFO_RCVBUF] / 4;
    };
    return filling(fd) || std::any_of(moreReceivers.begin(), moreReceivers.end(), filling);
}

bool AsyncUdpSocket::KernelQueueHolds() const
{
    // For a datagram socket: the length of the next datagram, 0 when none waits.
    const auto holds = [](int receiver) {
        int next = 0;
        return ::ioctl(receiver, FIONREAD, &next) == 0 && next > 0;
    };
    return fd >= 0 && (holds(fd) || std::any_of(moreReceivers.begin(), moreReceivers.end(), holds));
}

bool AsyncUdpSocket::Waiting() const
{
    // In the order a datagram travels, so that one moving on meanwhile is still seen.
    return KernelQueueHolds() || (reader && reader->Reading()) || drainPosted;
}

std::vector<int> AsyncUdpSocket::Receivers() const
{
    std::vector<int> all{fd};
    all.insert(all.end(), moreReceivers.begin(), moreReceivers.end());
    return all;
}

void AsyncUdpSocket::PostDrain()
{
    if (!drainPosted.exchange(true))
        QMetaObject::invokeMethod(
            context.get(), [this] { Drain(); }, Qt::QueuedConnection);
}

void AsyncUdpSocket::Drain()
{
    // A slice short enough that a user's click or a repaint waits no longer than this.
    constexpr qint64 kSliceNs = 10 * 1000 * 1000;
    drainPosted = false;
    const QPointer<QObject> alive = context.get();
    QElapsedTimer slice;
    slice.start();
    while (reader) {
        // While the kernel's buffer fills faster than the reader can get a processor, this
        // thread stands aside for it: a burst lost to a full buffer costs far more than the
        // wait. Within the slice only: on a busy machine a yield can last a whole time slice
        // of another program, and a flood that keeps the buffer filling would hold the window.
        if (taken % 4 == 0) {
            for (int turn = 0; turn < 100 && slice.nsecsElapsed() < kSliceNs && KernelQueueFilling(); ++turn)
                sched_yield();
        }
        const quint64 before = taken;
        OnReceive(0);
        // The handler may have closed or destroyed this socket, or read nothing at all.
        if (!alive || taken == before)
            return;
        if (slice.nsecsElapsed() > kSliceNs) {
            PostDrain();
            return;
        }
    }
}

// A Linux socket bound to a unicast address hears no broadcast at all, so devices that can
// only answer by broadcast would go unheard. The socket is therefore bound to the wildcard
// address and held to the adapter: SO_BINDTOIFINDEX makes the kernel keep other adapters'
// datagrams out of its queue and send through the adapter, and needs no privilege since
// Linux 5.7; IP_PKTINFO names each datagram's adapter and destination, which are checked
// here as well, so older kernels that refuse a plain user the option still hear only what
// they should; per send it sets the source address, which may be an adapter's second one.
//
// The adapter is named by its interface index as well as its address: two adapters may hold
// the same address, and the address alone would pick whichever the kernel lists first.
int AsyncUdpSocket::BindToAdapter(int interfaceIndex, quint32 address)
{
    std::vector<InterfaceAddress> addresses;
    if (!ReadInterfaceAddresses(&addresses))
        return errno;
    const bool held = std::any_of(addresses.begin(), addresses.end(), [&](const InterfaceAddress& entry) {
        return entry.interfaceIndex == interfaceIndex && entry.address == address;
    });
    // What binding to an address that the adapter does not have would have said.
    if (!held)
        return EADDRNOTAVAIL;
    adapterIndex = interfaceIndex;
    adapterAddress = address;
    acceptedDestinations = {address, INADDR_BROADCAST};
    for (const InterfaceAddress& entry : addresses) {
        if (entry.interfaceIndex != adapterIndex)
            continue;
        for (const quint32 broadcast : {entry.DirectedBroadcast(), entry.broadcast}) {
            if (broadcast)
                acceptedDestinations.push_back(broadcast);
        }
    }
    return HoldToAdapter(fd);
}

int AsyncUdpSocket::HoldToAdapter(int descriptor) const
{
    const int on = 1;
    if (::setsockopt(descriptor, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return errno;
    if (::setsockopt(descriptor, SOL_SOCKET, SO_BINDTOIFINDEX, &adapterIndex, sizeof adapterIndex) != 0
        && errno != EPERM)
        return errno;
    return 0;
}

int AsyncUdpSocket::BindAnyAddress(int descriptor, quint16 port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

bool AsyncUdpSocket::Heard(const void* control, size_t controlLength) const
{
    msghdr message{};
    message.msg_control = const_cast<void*>(control);
    message.msg_controllen = controlLength;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(item), sizeof info);
        const quint32 destination = ntohl(info.ipi_addr.s_addr);
        return info.ipi_ifindex == adapterIndex
               && std::find(acceptedDestinations.begin(), acceptedDestinations.end(), destination)
                      != acceptedDestinations.end();
    }
    return false;
}

int AsyncUdpSocket::EnableBroadcast()
{
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return lastError = errno;
    broadcast = true;
    return 0;
}

int AsyncUdpSocket::Reopen(const Adapter& adapter)
{
    // The same port keeps replies already on their way, and a firewall's rule for it, working.
    const quint16 port = LocalPort();
    const int receivers = 1 + int(moreReceivers.size());
    Close();
    // A drain posted for the old reader goes with its context; the new reader posts its own.
    drainPosted = false;
    adapterIndex = 0;
    adapterAddress = 0;
    acceptedDestinations.clear();
    if (!Create(adapter, port, receivers) && (port == 0 || !Create(adapter, 0, receivers)))
        return lastError;
    if (load == Load::Bursts)
        EnlargeReceiveBuffer();
    if (broadcast) {
        broadcast = false;
        if (const int error = EnableBroadcast()) {
            Close();
            return error;
        }
    }
    return 0;
}

int AsyncUdpSocket::BindToDevice(const QByteArray& interfaceName)
{
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.constData(), socklen_t(interfaceName.size())) != 0)
        return lastError = errno;
    return 0;
}

void AsyncUdpSocket::EnlargeReceiveBuffer()
{
    // The kernel caps the request at net.core.rmem_max, the administrator's choice, for root
    // as for anyone: forcing past it (SO_RCVBUFFORCE) would let every receiver pin far more
    // kernel memory than the machine was set up to give. Whatever is refused, the default stays.
    const int wanted = 64 * 1024 * 1024;
    for (const int receiver : Receivers())
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
}

int AsyncUdpSocket::SendTo(QByteArrayView bytes, const Endpoint& to)
{
    return SendTo(bytes.data(), int(bytes.size()), to.address, to.port);
}

int AsyncUdpSocket::AllowForeignSource()
{
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on) != 0)
        return lastError = errno;
    return 0;
}

int AsyncUdpSocket::SendTo(const void* data, int length, quint32 address, quint16 port, quint32 source)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    iovec payload{const_cast<void*>(data), size_t(length)};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (adapterIndex || source) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* item = CMSG_FIRSTHDR(&message);
        item->cmsg_level = IPPROTO_IP;
        item->cmsg_type = IP_PKTINFO;
        item->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = adapterIndex;
        info.ipi_spec_dst.s_addr = htonl(source ? source : adapterAddress);
        std::memcpy(CMSG_DATA(item), &info, sizeof info);
    }
    const ssize_t sent = ::sendmsg(fd, &message, 0);
    if (sent < 0) {
        lastError = fd < 0 ? EBADF : errno;
        return -1;
    }
    return int(sent);
}

int AsyncUdpSocket::ReceiveFrom(void* buffer, int capacity, QString* senderAddress, quint16* senderPort)
{
    ReceivedDatagram datagram;
    if (!reader || !reader->Take(&datagram)) {
        lastError = reader ? EWOULDBLOCK : EBADF;
        return -1;
    }
    ++taken;
    if (datagram.error) {
        lastError = datagram.error;
        return -1;
    }
    const QByteArrayView bytes = datagram.Bytes();
    const int length = int(bytes.size());
    std::memcpy(buffer, bytes.data(), size_t(std::min(length, capacity)));
    if (senderAddress)
        *senderAddress = Ipv4Text(datagram.sender);
    if (senderPort)
        *senderPort = datagram.port;
    // The whole length, like a read with MSG_TRUNC: a datagram longer than the buffer is
    // recognised instead of being mistaken for a complete shorter one.
    return length;
}

void AsyncUdpSocket::Close()
{
    // The reader stops before the descriptor it reads goes.
    reader.reset();
    for (const int receiver : moreReceivers)
        ::close(receiver);
    moreReceivers.clear();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

quint16 AsyncUdpSocket::LocalPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

void AsyncUdpSocket::OnReceive(int)
{
    ReceivedDatagram datagram;
    if (!receiver || !reader || !reader->Take(&datagram))
        return;
    ++taken;
    if (datagram.error) {
        lastError = datagram.error;
        receiver->OnReceiveFailed(datagram.error);
        return;
    }
    receiver->OnDatagram(datagram.Bytes(), {datagram.sender, datagram.port});
}
