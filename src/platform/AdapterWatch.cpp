#include "platform/AdapterWatch.h"

#include "platform/DatagramTransport.h"
#include "platform/InterfaceAddresses.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// The interface's flags; false when they cannot be read, with `exists` saying whether that is
// because the interface is gone.
bool ReadFlags(int interfaceIndex, bool* exists, unsigned* flags)
{
    char name[IF_NAMESIZE] = {};
    if (!if_indextoname(unsigned(interfaceIndex), name)) {
        *exists = !(errno == ENXIO || errno == ENODEV);
        return false;
    }
    *exists = true;
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    ifreq request{};
    std::memcpy(request.ifr_name, name, sizeof name);
    const bool ok = ::ioctl(probe, SIOCGIFFLAGS, &request) == 0;
    const int error = errno;
    ::close(probe);
    if (!ok) {
        // Gone between the two questions.
        *exists = !(error == ENXIO || error == ENODEV);
        return false;
    }
    *flags = unsigned(request.ifr_flags);
    return true;
}

// A routing socket that hears the kernel's announcements of links and IPv4 addresses; -1
// when none can be had.
int OpenAnnouncements()
{
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Reads what waits on the routing socket; whether any of it concerns the interface
// `interfaceIndex` (0: any), or announcements were lost, so that where things stand must be
// asked.
bool ReadAnnouncements(int fd, int interfaceIndex)
{
    alignas(nlmsghdr) char buffer[32768];
    bool concerned = false;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Announcements were dropped: where things stand is asked anew.
            if (errno == ENOBUFS) {
                concerned = true;
                continue;
            }
            return concerned;
        }
        // Any process in the namespace may send to this socket; only the kernel says what changed.
        if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
            continue;
        concerned = concerned || AdapterWatch::Concerns(buffer, size_t(n), interfaceIndex);
    }
}

} // namespace

AdapterWatch::AdapterWatch(int interfaceIndex, quint32 address)
    : interfaceIndex(interfaceIndex)
    , heldAddress(address)
{
    fd = OpenAnnouncements();
    if (fd >= 0) {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &AdapterWatch::Read);
    }
    // Asked only once subscribed, so that no change falls between the answer and the
    // announcements. Without announcements the state stays what it was at the start.
    state = State::Ready;
    readyAddress = address;
    Check();
}

AdapterWatch::~AdapterWatch()
{
    delete notifier;
    if (fd >= 0)
        ::close(fd);
}

std::unique_ptr<AdapterWatch> AdapterWatch::Of(const DatagramTransport& transport)
{
    if (!transport.IsOpen() || !transport.BoundInterface())
        return nullptr;
    return std::make_unique<AdapterWatch>(transport.BoundInterface(), transport.BoundAddress());
}

bool AdapterWatch::Concerns(const char* data, size_t length, int interfaceIndex)
{
    while (length >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, data, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > length)
            return false;
        const size_t payload = header.nlmsg_len - NLMSG_HDRLEN;
        int index = 0; // none
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK:
            if (payload >= sizeof(ifinfomsg)) {
                ifinfomsg link;
                std::memcpy(&link, data + NLMSG_HDRLEN, sizeof link);
                index = link.ifi_index;
            }
            break;
        case RTM_NEWADDR:
        case RTM_DELADDR:
            if (payload >= sizeof(ifaddrmsg)) {
                ifaddrmsg address;
                std::memcpy(&address, data + NLMSG_HDRLEN, sizeof address);
                index = int(address.ifa_index);
            }
            break;
        default:
            break;
        }
        if (index != 0 && (interfaceIndex == 0 || index == interfaceIndex))
            return true;
        const size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step >= length)
            return false;
        data += step;
        length -= step;
    }
    return false;
}

void AdapterWatch::Read()
{
    if (ReadAnnouncements(fd, interfaceIndex))
        Check();
}

void AdapterWatch::Check()
{
    if (state == State::Gone)
        return;
    bool exists = true;
    unsigned flags = 0;
    const bool flagsRead = ReadFlags(interfaceIndex, &exists, &flags);
    std::vector<InterfaceAddress> addresses;
    if (exists && (!flagsRead || !ReadInterfaceAddresses(&addresses)))
        return; // the kernel could not be asked: nothing is decided on a guess
    State now = State::Gone;
    quint32 address = 0;
    if (exists) {
        // IFF_RUNNING: the kernel sees the link as working (operationally up).
        const bool linkUp = (flags & IFF_UP) && (flags & IFF_RUNNING);
        for (const InterfaceAddress& entry : addresses) {
            if (entry.interfaceIndex != interfaceIndex)
                continue;
            if (!address || entry.address == heldAddress)
                address = entry.address;
        }
        now = !linkUp ? State::NoLink : address ? State::Ready : State::NoAddress;
        if (now != State::Ready)
            address = 0;
    }
    if (now == state && address == readyAddress)
        return;
    state = now;
    readyAddress = address;
    if (state == State::Gone && notifier)
        notifier->setEnabled(false);
    emit Changed(state);
}

AdapterChanges::AdapterChanges()
{
    // A cable plugged in brings the link, then an address some time later: each is read.
    constexpr int kSettleMs = 100;
    settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(kSettleMs);
    connect(settle, &QTimer::timeout, this, &AdapterChanges::Changed);
    fd = OpenAnnouncements();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        if (ReadAnnouncements(fd, 0) && !settle->isActive())
            settle->start();
    });
}

AdapterChanges::~AdapterChanges()
{
    delete notifier;
    if (fd >= 0)
        ::close(fd);
}

void AdapterHold::Follow(DatagramTransport& held)
{
    transport = &held;
    watch = AdapterWatch::Of(held);
    waiting = false;
    name.clear();
    if (!watch)
        return;
    name = InterfaceName(held.BoundInterface());
    connect(watch.get(), &AdapterWatch::Changed, this, &AdapterHold::OnWatch);
    // Started on an adapter whose cable is not in yet: the service waits from the start.
    if (watch->Current() != AdapterWatch::State::Ready)
        OnWatch(watch->Current());
}

void AdapterHold::Release()
{
    watch.reset();
    transport = nullptr;
    waiting = false;
}

void AdapterHold::SendFailed()
{
    if (!watch || waiting || watch->Current() != AdapterWatch::State::Ready)
        return;
    transport->Reopen(Adapter::At(watch->InterfaceIndex(), Ipv4Text(watch->Address())));
}

void AdapterHold::OnWatch(AdapterWatch::State state)
{
    switch (state) {
    case AdapterWatch::State::Gone:
        emit Gone();
        return;
    case AdapterWatch::State::NoLink:
    case AdapterWatch::State::NoAddress:
        if (!waiting) {
            waiting = true;
            emit Changed(state, {});
        }
        return;
    case AdapterWatch::State::Ready:
        break;
    }
    QString newAddress;
    if (watch->Address() != transport->BoundAddress()) {
        newAddress = Ipv4Text(watch->Address());
        // Until it opens, the service waits on; the next change of the adapter tries again.
        if (transport->Reopen(Adapter::At(watch->InterfaceIndex(), newAddress)) != 0) {
            if (!waiting) {
                waiting = true;
                emit Changed(AdapterWatch::State::NoAddress, {});
            }
            return;
        }
    } else if (!waiting) {
        return;
    }
    waiting = false;
    emit Changed(state, newAddress);
}

QString AdapterStateText(AdapterWatch::State state, const QString& name, const QString& newAddress, UiLanguage language)
{
    switch (state) {
    case AdapterWatch::State::Ready:
        return newAddress.isEmpty() ? LoadString(2402, language).arg(name)
                                    : LoadString(2403, language).arg(name, newAddress);
    case AdapterWatch::State::NoLink:
        return LoadString(2400, language).arg(name);
    case AdapterWatch::State::NoAddress:
        return LoadString(2401, language).arg(name);
    case AdapterWatch::State::Gone:
        break;
    }
    return LoadString(2267, language).arg(name);
}
