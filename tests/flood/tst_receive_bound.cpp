// What a socket may hold on to under a flood: the reader thread's queue stays within its
// bound however the user-interface thread takes from it, and the kernel's buffer within
// the system's cap, inside the private network namespace.
#include "Flooder.h"
#include "TestSupport.h"

#include "platform/AsyncUdpSocket.h"
#include "platform/DatagramReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// Big datagrams, so that the bound is reached after a few hundred of them.
constexpr int kDatagramBytes = 60000;

// Takes nothing unless asked: the reader's queue only grows.
class HoldingSocket : public AsyncUdpSocket {
protected:
    void OnReceive(int) override {}
};

// Sends `datagram` to the loopback port, one at a time, each once the one before has left
// the kernel's queue, until one stays there: the reader has stopped taking. Returns how many
// were sent, the last one included.
int FeedUntilHeld(int fd, quint16 port, const QByteArray& datagram, int atMost)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int sent = 1; sent <= atMost; ++sent) {
        if (::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to)
            != datagram.size())
            return -1;
        const QDeadlineTimer deadline(500);
        while (ReadUdpReceiveQueue(port).queuedBytes > 0) {
            if (deadline.hasExpired())
                return sent;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return atMost;
}

} // namespace

class ReceiveBoundTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_PRIVATE_NETNS(); }

    // The reader stops at its bound, counting what the taking side has taken over and not
    // yet handled, and goes on once that was handled.
    void readerHoldsNoMoreThanItsBound()
    {
        HoldingSocket socket;
        QVERIFY(socket.Create(Adapter{}));
        const quint16 port = socket.LocalPort();
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const QByteArray datagram(kDatagramBytes, 'x');
        const int atMost = int(3 * DatagramReader::kMaxHeldBytes / kDatagramBytes);

        // The reader fills its queue up to the bound; then the taking side takes the whole
        // queue over, handing out one datagram of it, and the reader is fed again.
        const int first = FeedUntilHeld(fd, port, datagram, atMost);
        QVERIFY(first > 1 && first < atMost);
        char buffer[kDatagramBytes];
        QCOMPARE(socket.ReceiveFrom(buffer, kDatagramBytes), kDatagramBytes);
        const int second = FeedUntilHeld(fd, port, datagram, atMost);
        QVERIFY(second >= 1 && second < atMost);

        // At least the last one sent still waits in the kernel; the one handed out is gone.
        const qint64 held = qint64(first + second - 2) * kDatagramBytes;
        QVERIFY2(held <= DatagramReader::kMaxHeldBytes + kDatagramBytes,
                 qPrintable(QStringLiteral("the reader held %1 bytes").arg(held)));

        // Once all it held was handled, it reads on: every datagram arrives, none was lost.
        int received = 1;
        QVERIFY(WaitUntil(
            [&] {
                while (socket.ReceiveFrom(buffer, kDatagramBytes) == kDatagramBytes)
                    ++received;
                return received == first + second;
            },
            10000));
        QCOMPARE(ReadUdpReceiveQueue(port).drops, 0);
        ::close(fd);
    }

    // A datagram that the reader has not yet taken off the kernel's queue waits to be handed
    // on as much as one in the reader's own queue: on a busy machine the reader may go without
    // a processor for a while, and a reply it has not read is no lost reply.
    void aDatagramInTheKernelsQueueWaits()
    {
        HoldingSocket socket;
        QVERIFY(socket.Create(Adapter{}));
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        const QByteArray datagram(kDatagramBytes, 'x');
        // The reader stops at its bound, and the last one sent stays in the kernel.
        const int sent =
            FeedUntilHeld(fd, socket.LocalPort(), datagram, int(3 * DatagramReader::kMaxHeldBytes / kDatagramBytes));
        QVERIFY(sent > 1);
        // All that the reader holds is handed out; it reads on only at the next take.
        char buffer[kDatagramBytes];
        for (int taken = 1; taken < sent; ++taken)
            QCOMPARE(socket.ReceiveFrom(buffer, kDatagramBytes), kDatagramBytes);
        QVERIFY(socket.Waiting());

        QVERIFY(WaitUntil([&] { return socket.ReceiveFrom(buffer, kDatagramBytes) == kDatagramBytes; }, 10000));
        QTRY_VERIFY(!socket.Waiting());
        ::close(fd);
    }

    // However privileged, a socket's kernel buffer stays within what the system allows
    // (the kernel doubles what it grants for its own bookkeeping).
    void receiveBufferWithinSystemCap()
    {
        QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 cap = file.readAll().trimmed().toLongLong();
        QVERIFY(cap > 0);
        AsyncUdpSocket socket;
        QVERIFY(socket.Create(PcAdapter(), 0, 8));
        socket.EnlargeReceiveBuffer();
        int granted = 0;
        socklen_t length = sizeof granted;
        QCOMPARE(::getsockopt(socket.SocketDescriptor(), SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
        QVERIFY2(granted <= 2 * cap, qPrintable(QStringLiteral("%1 bytes granted, cap %2").arg(granted).arg(cap)));
    }
};

QTEST_MAIN(ReceiveBoundTest)
#include "tst_receive_bound.moc"
