/*
 * Asks the kernel for its IPv4 addresses over a routing netlink socket and turns the answer into a
 * list. ReadInterfaceAddresses sends one dump request, then receives buffer after buffer, and
 * TakeAddresses appends the entries of each until the dump ends or reports an error. Addresses are
 * converted to host byte order on the way in, which the broadcast arithmetic relies on.
 */
#include "platform/InterfaceAddresses.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

quint32 InterfaceAddress::DirectedBroadcast() const
{
    // /31 and /32 subnets have no broadcast address of their own.
    if (prefixLength >= 31)
        return 0;
    const quint32 hostBits = prefixLength == 0 ? 0xffffffffu : (0xffffffffu >> prefixLength);
    return address | hostBits;
}

namespace {

// Reads one reply of the address dump into `addresses`; false once the dump has ended.
bool TakeAddresses(const char* data, ssize_t length, std::vector<InterfaceAddress>* addresses, int* error)
{
    // One receive can bring several messages; NLMSG_NEXT also lowers `length` by what it steps
    // over, so NLMSG_OK stops at the end of the data.
    for (auto* header = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == NLMSG_DONE)
            return false;
        if (header->nlmsg_type == NLMSG_ERROR) {
            // Netlink reports errors as negative errno values, so the sign is turned for the
            // caller.
            const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            *error = -failure->error;
            return false;
        }
        if (header->nlmsg_type != RTM_NEWADDR)
            continue;
        const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
        if (message->ifa_family != AF_INET)
            continue;
        InterfaceAddress entry;
        entry.interfaceIndex = int(message->ifa_index);
        entry.prefixLength = message->ifa_prefixlen;
        quint32 local = 0, peer = 0;
        // Counts down the bytes left in this message's attributes, apart from `length`, which
        // covers the whole buffer.
        int attributesLength = int(IFA_PAYLOAD(header));
        for (auto* attribute = IFA_RTA(message); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            // Skips attributes too short to hold an IPv4 address, so the copy below stays inside
            // the payload.
            if (RTA_PAYLOAD(attribute) < sizeof(quint32))
                continue;
            quint32 value;
            std::memcpy(&value, RTA_DATA(attribute), sizeof value);
            value = ntohl(value);
            if (attribute->rta_type == IFA_LOCAL)
                local = value;
            else if (attribute->rta_type == IFA_ADDRESS)
                peer = value;
            else if (attribute->rta_type == IFA_BROADCAST)
                entry.broadcast = value;
        }
        // IFA_ADDRESS is the far end on point-to-point links; IFA_LOCAL is always our own.
        entry.address = local ? local : peer;
        addresses->push_back(entry);
    }
    // The buffer ran out without an end marker: the caller has to receive again.
    return true;
}

} // namespace

bool ReadInterfaceAddresses(std::vector<InterfaceAddress>* addresses)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) {
        // Saved first, because close() may set errno itself.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // The kernel fills each reply up to a page or so; 32 KiB holds any of them.
    alignas(nlmsghdr) char buffer[32768];
    int error = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // False means either the end or a failure; `error`, still zero after a normal end, tells
        // them apart below. Entries appended before a failure stay in the list.
        if (!TakeAddresses(buffer, n, addresses, &error))
            break;
    }
    ::close(fd);
    if (error) {
        errno = error;
        return false;
    }
    return true;
}

QString InterfaceName(int interfaceIndex)
{
    char name[IF_NAMESIZE] = {};
    // Zero and negative indexes are turned away before the conversion to unsigned, which would
    // make a negative one a large index.
    if (interfaceIndex <= 0 || !if_indextoname(unsigned(interfaceIndex), name))
        return {};
    return QString::fromLocal8Bit(name);
}
