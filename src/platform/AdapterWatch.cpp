#include "platform/AdapterWatch.h"

#include "platform/DatagramTransport.h"
#include "platform/InterfaceAddresses.h"

#include <QPointer>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// The IPv4 address an address announcement is about, host byte order; 0 without one.
quint32 AnnouncedAddress(const nlmsghdr* header)
{
    const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
    quint32 local = 0, peer = 0;
    int length = int(IFA_PAYLOAD(header));
    for (auto* attribute = IFA_RTA(message); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (RTA_PAYLOAD(attribute) < sizeof(quint32))
            continue;
        quint32 value;
        std::memcpy(&value, RTA_DATA(attribute), sizeof value);
        if (attribute->rta_type == IFA_LOCAL)
            local = ntohl(value);
        else if (attribute->rta_type == IFA_ADDRESS)
            peer = ntohl(value);
    }
    // IFA_ADDRESS is the far end on point-to-point links; IFA_LOCAL is always our own.
    return local ? local : peer;
}

} // namespace

AdapterWatch::AdapterWatch(int interfaceIndex, quint32 address)
    : interfaceIndex(interfaceIndex)
    , address(address)
{
    linkDown.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; "down for more than 3 s" must mean that.
    linkDown.setTimerType(Qt::PreciseTimer);
    linkDown.setInterval(kLinkDownGraceMs);
    connect(&linkDown, &QTimer::timeout, this, &AdapterWatch::Lose);

    fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        fd = -1;
    }
    // Without the kernel's announcements nothing can be told, and nothing is called lost.
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &AdapterWatch::Read);
    // Asked only once subscribed, so that no change falls between the answer and the
    // announcements; and on the loop's next turn, once whoever made the watch listens.
    QTimer::singleShot(0, this, &AdapterWatch::Check);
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

void AdapterWatch::Check()
{
    std::vector<InterfaceAddress> addresses;
    if (ReadInterfaceAddresses(&addresses)
        && std::none_of(addresses.begin(), addresses.end(), [this](const InterfaceAddress& entry) {
               return entry.interfaceIndex == interfaceIndex && entry.address == address;
           })) {
        Lose();
        return;
    }
    // The link's state comes back on this socket, read as an announcement is.
    struct {
        nlmsghdr header;
        ifinfomsg message;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.message.ifi_family = AF_UNSPEC;
    request.message.ifi_index = interfaceIndex;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
}

void AdapterWatch::Read()
{
    // Whoever hears Lost may end this watch there and then.
    const QPointer<AdapterWatch> alive(this);
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Announcements were dropped: where things stand is asked anew.
            if (errno == ENOBUFS) {
                Check();
                if (!alive || lost)
                    return;
                continue;
            }
            return;
        }
        int length = int(n);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            switch (header->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK: {
                const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
                if (link->ifi_index != interfaceIndex)
                    break;
                if (header->nlmsg_type == RTM_DELLINK) {
                    Lose();
                    return;
                }
                LinkChanged(link->ifi_flags);
                break;
            }
            case RTM_DELADDR: {
                const auto* gone = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
                if (gone->ifa_family == AF_INET && int(gone->ifa_index) == interfaceIndex
                    && AnnouncedAddress(header) == address) {
                    Lose();
                    return;
                }
                break;
            }
            case NLMSG_ERROR: {
                // Only the question about the link is answered with one: the interface is gone.
                const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                if (failure->error == -ENODEV) {
                    Lose();
                    return;
                }
                break;
            }
            default:
                break;
            }
        }
    }
}

void AdapterWatch::LinkChanged(unsigned flags)
{
    // IFF_RUNNING: the kernel sees the link as working (operationally up).
    const bool up = (flags & IFF_UP) && (flags & IFF_RUNNING);
    if (up)
        linkDown.stop();
    else if (!linkDown.isActive())
        linkDown.start();
}

void AdapterWatch::Lose()
{
    if (lost)
        return;
    lost = true;
    linkDown.stop();
    notifier->setEnabled(false);
    emit Lost();
}

QString AdapterLostText(UiLanguage language)
{
    return LoadString(2267, language).arg(AdapterWatch::kLinkDownGraceMs / 1000);
}
