#include "Flooder.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often the receiver's queue is looked at, in datagrams sent.
constexpr int kQueueCheckEvery = 16;
constexpr qsizetype kLargeDatagram = 8192;

} // namespace

QByteArray RandomBytes(QRandomGenerator& random, int length, bool zeroFree)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(zeroFree ? 1 + random.bounded(255) : random.bounded(256));
    return bytes;
}

UdpReceiveQueue ReadUdpReceiveQueue(quint16 port)
{
    // "sl local_address rem_address st tx_queue:rx_queue tr tm->when retrnsmt uid timeout
    // inode ref pointer drops"; the local address is the raw 32-bit field in hexadecimal.
    QFile file(QStringLiteral("/proc/net/udp"));
    UdpReceiveQueue queue;
    if (!file.open(QIODevice::ReadOnly))
        return queue;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 13)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2 || local[1].toUInt(nullptr, 16) != port)
            continue;
        queue.found = true;
        queue.queuedBytes += fields[4].split(':').value(1).toLongLong(nullptr, 16);
        queue.drops += fields[12].toLongLong();
    }
    return queue;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop when nothing else does.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

Flooder::Flooder(quint16 port, int count, qint64 maxQueuedBytes, Generator next)
    : port(port)
    , count(count)
    , maxQueuedBytes(maxQueuedBytes)
    , next(std::move(next))
    , thread(&Flooder::Run, this)
{
}

Flooder::~Flooder()
{
    stop = true;
    thread.join();
}

QString Flooder::Error() const
{
    return finished ? error : QString();
}

void Flooder::Run()
{
    const int fd = DeviceSideSocket();
    if (fd < 0) {
        error =
            QStringLiteral("cannot send from the device side: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        finished = true;
        return;
    }
    const QString to = PcAddress();

    for (int index = 0; index < count && !stop; ++index) {
        const QByteArray datagram = next(index);
        // A datagram near the largest takes a third of a stock receive buffer by itself, so the
        // queue is looked at before each of those too.
        while ((index % kQueueCheckEvery == 0 || datagram.size() > kLargeDatagram) && !stop
               && ReadUdpReceiveQueue(port).queuedBytes > maxQueuedBytes)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ssize_t result;
        // A full send queue on the veth pair is not the receiver's doing: wait and send again.
        while ((result = SendFromDeviceSide(fd, datagram, to, port)) < 0
               && (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) && !stop)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (result != datagram.size()) {
            error = QStringLiteral("datagram %1 (%2 bytes) not sent: %3")
                        .arg(index)
                        .arg(datagram.size())
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        ++sent;
    }
    ::close(fd);
    finished = true;
}
