#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// One datagram as read from the socket, or the error that ended reading.
struct ReceivedDatagram {
    // The datagrams of one read share one array, so that a burst costs an allocation per
    // read rather than per datagram.
    QByteArray batch;
    qsizetype offset = 0; // of the datagram in `batch`
    qsizetype length = 0;
    quint32 sender = 0; // host byte order
    quint16 port = 0;
    int error = 0; // errno of a failed read; no datagram then

    // The whole datagram, as long as this record lives.
    QByteArrayView Bytes() const { return QByteArrayView(batch).sliced(offset, length); }
};

// Empties datagram sockets' kernel queues on a thread of its own, which does nothing else,
// into a queue that the user-interface thread takes from at its own pace. A thousand
// devices answer one probe within milliseconds; an ordinary user's receive buffer holds a
// few hundred of their answers, and the user-interface thread, busy with the answers before
// them, would come back too late for the rest.
class DatagramReader {
public:
    // Past this much held for the user-interface thread, both what waits in the queue and
    // what that thread has taken over and not yet handled, reading pauses and the kernel's
    // own buffer takes the rest, as without this reader: memory stays bounded under a flood.
    // It may be passed by one batch, read before the bound was reached.
    static constexpr qsizetype kMaxHeldBytes = 32 * 1024 * 1024;

    // Tells, from a datagram's control messages, whether the socket is to hear it.
    using Filter = std::function<bool(const void* control, size_t controlLength)>;

    // Starts reading the sockets `fds` (non-blocking, not owned), into one queue; what one
    // socket brings keeps its order. `wake` is called on the reader's thread when the queue
    // stops being empty; it must only hand the news to the other thread.
    DatagramReader(std::vector<int> fds, Filter filter, std::function<void()> wake);
    // Stops the thread; what is still queued is lost.
    ~DatagramReader();
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // The oldest queued datagram; false when there is none.
    bool Take(ReceivedDatagram* datagram);
    // Datagrams taken off a kernel queue that are not yet in the queue Take takes from.
    bool Reading() const { return reading; }

private:
    void Run();
    // Waits while the queue is over its bound; false once stopping.
    bool WaitForRoom();
    bool Stopping();

    const std::vector<int> fds;
    const Filter filter;
    const std::function<void()> wake;
    int stopFd = -1; // an eventfd that ends the wait in poll(); -1 when none could be made

    std::mutex mutex;
    std::condition_variable roomMade;
    std::deque<ReceivedDatagram> queue;
    qsizetype queuedBytes = 0; // of `queue`
    qsizetype takenBytes = 0;  // of `taken` when it was taken over, given back once it is empty
    qsizetype heldBytes = 0;   // of both: what the bound applies to
    bool stopping = false;
    std::atomic<bool> reading{false};
    // The taking side's share, moved over from `queue` whole, so that the two threads meet
    // at the lock once per handful of datagrams rather than once per datagram.
    std::deque<ReceivedDatagram> taken;

    std::thread thread;
};
