#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

class QSocketNotifier;

// Both device protocols (bootloader and management) talk to this UDP port.
inline constexpr quint16 kDevicePort = 1467;

// A non-blocking IPv4 datagram socket whose "data waiting" notifications arrive through the
// Qt event loop, one OnReceive call per waiting datagram. Errors are the operating system's
// error numbers (errno); EAGAIN/EWOULDBLOCK is the would-block case.
class AsyncUdpSocket {
public:
    AsyncUdpSocket();
    virtual ~AsyncUdpSocket();
    AsyncUdpSocket(const AsyncUdpSocket&) = delete;
    AsyncUdpSocket& operator=(const AsyncUdpSocket&) = delete;

    // Creates the socket and binds it to the dotted IPv4 address (empty: any address) and
    // port (0: chosen by the system). False on failure, with LastError() set.
    bool Create(const QString& bindAddressText, quint16 port = 0);
    // SO_BROADCAST; 0 or the error number.
    int EnableBroadcast();
    // Makes the socket see only what arrives on one interface (SO_BINDTODEVICE); 0 or errno.
    int BindToDevice(const QByteArray& interfaceName);
    // SO_RCVBUF raised as far as the system allows.
    void EnlargeReceiveBuffer();

    // Sends to 255.255.255.255:kDevicePort; the count sent or -1.
    int SendBroadcast(const void* data, int length);
    // Sends to an IPv4 address (host byte order) and port; the count sent or -1.
    int SendTo(const void* data, int length, quint32 address, quint16 port);
    // Reads one datagram. Returns its full length, which exceeds capacity when it was cut
    // short (the excess is lost), or -1. The sender's address and port are optional.
    int ReceiveFrom(void* buffer, int capacity, QString* senderAddress = nullptr, quint16* senderPort = nullptr);
    void Close();

    bool IsOpen() const { return fd >= 0; }
    quint16 LocalPort() const;
    int LastError() const { return lastError; }
    static bool IsWouldBlock(int error);

protected:
    // A datagram is waiting; errorCode is 0.
    virtual void OnReceive(int errorCode);

private:
    int fd = -1;
    int lastError = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};
