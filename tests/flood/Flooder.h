#pragma once
// A second sender on the namespace's device side that fires datagrams at one of the tool's
// sockets from a thread of its own.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QRandomGenerator;

// `length` bytes drawn from `random`, one draw per byte; with `zeroFree`, none of them is zero.
QByteArray RandomBytes(QRandomGenerator& random, int length, bool zeroFree = false);

// What the kernel holds for the UDP sockets bound to one local port, added up, as
// /proc/net/udp of this namespace shows it.
struct UdpReceiveQueue {
    bool found = false;
    qint64 queuedBytes = 0; // accounted with the kernel's per-datagram overhead
    qint64 drops = 0;       // datagrams lost because the queue was full
};
UdpReceiveQueue ReadUdpReceiveQueue(quint16 port);

// Runs the event loop until `done` holds, false after `timeoutMs`. Unlike QTest::qWaitFor it
// looks at `done` after every round of events, even while events never stop coming, as under
// a flood, where qWaitFor would keep processing until its whole timeout had passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// Sends `count` datagrams from the device side to PcAddress():port, each made by
// `next(index)` on the sending thread. It never lets the receiver's queue grow past
// `maxQueuedBytes`: what is tested is what the receiver makes of every datagram, so none may
// be lost to a full queue, and the tool's own replies must not be either.
class Flooder {
public:
    using Generator = std::function<QByteArray(int index)>;

    Flooder(quint16 port, int count, qint64 maxQueuedBytes, Generator next);
    // Stops early if still sending, and waits for the thread.
    ~Flooder();
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

    int Sent() const { return sent; }
    bool Finished() const { return finished; }
    // Why the sender stopped short; empty while all is well.
    QString Error() const;

private:
    void Run();

    const quint16 port;
    const int count;
    const qint64 maxQueuedBytes;
    Generator next;
    std::atomic<int> sent{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};
    QString error; // written by the thread before `finished`
    std::thread thread;
};
