#include "platform/AsyncUdpSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

AsyncUdpSocket::AsyncUdpSocket() = default;

AsyncUdpSocket::~AsyncUdpSocket()
{
    Close();
}

bool AsyncUdpSocket::Create(const QString& bindAddressText, quint16 port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bindAddressText.isEmpty()
        && inet_pton(AF_INET, bindAddressText.toLatin1().constData(), &local.sin_addr) != 1) {
        lastError = EINVAL;
        return false;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        lastError = errno;
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        lastError = errno;
        ::close(fd);
        fd = -1;
        return false;
    }
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { OnReceive(0); });
    return true;
}

int AsyncUdpSocket::EnableBroadcast()
{
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return lastError = errno;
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
    // The kernel halves what it reports and caps the request at net.core.rmem_max; as root,
    // SO_RCVBUFFORCE may go past that cap. Whatever is refused, the default stays.
    const int wanted = 64 * 1024 * 1024;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
}

int AsyncUdpSocket::SendBroadcast(const void* data, int length)
{
    return SendTo(data, length, INADDR_BROADCAST, kDevicePort);
}

int AsyncUdpSocket::SendTo(const void* data, int length, quint32 address, quint16 port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const ssize_t sent = ::sendto(fd, data, size_t(length), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        lastError = fd < 0 ? EBADF : errno;
        return -1;
    }
    return int(sent);
}

int AsyncUdpSocket::ReceiveFrom(void* buffer, int capacity, QString* senderAddress, quint16* senderPort)
{
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the kernel report the datagram's real length, so an oversized one is
    // recognised instead of being mistaken for a complete shorter one.
    const ssize_t n = ::recvfrom(fd, buffer, size_t(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        lastError = fd < 0 ? EBADF : errno;
        return -1;
    }
    if (senderAddress) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *senderAddress = QString::fromLatin1(text);
    }
    if (senderPort)
        *senderPort = ntohs(from.sin_port);
    return int(n);
}

void AsyncUdpSocket::Close()
{
    if (notifier)
        notifier->setEnabled(false);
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

bool AsyncUdpSocket::IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

void AsyncUdpSocket::OnReceive(int)
{
}
