#include "platform/DatagramReader.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Datagrams taken per system call, each slot big enough for any UDP datagram.
constexpr int kBatch = 32;
constexpr size_t kSlotBytes = 65536;
// What a held datagram costs besides its bytes: its entry in the queue, and the header and
// the allocator's rounding and bookkeeping of its byte array.
constexpr qsizetype kEntryOverhead = qsizetype(sizeof(ReceivedDatagram)) + 64;

// The kernel's struct sched_attr, which the C library of Debian 12 does not declare.
struct SchedulingAttributes {
    quint32 size;
    quint32 policy;
    quint64 flags;
    qint32 nice;
    quint32 priority;
    quint64 runtime; // for ordinary threads: the time slice asked for, in nanoseconds
    quint64 deadline;
    quint64 period;
    quint32 utilizationMin;
    quint32 utilizationMax;
};

} // namespace

DatagramReader::DatagramReader(std::vector<int> fds, Filter filter, std::function<void()> wake)
    : fds(std::move(fds))
    , filter(std::move(filter))
    , wake(std::move(wake))
    , stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , thread(&DatagramReader::Run, this)
{
}

DatagramReader::~DatagramReader()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    roomMade.notify_all();
    const quint64 one = 1;
    if (stopFd >= 0 && ::write(stopFd, &one, sizeof one) < 0) {
        // An eventfd write fails only when its counter is full, which a single write never fills.
    }
    thread.join();
    if (stopFd >= 0)
        ::close(stopFd);
}

bool DatagramReader::Take(ReceivedDatagram* datagram)
{
    if (taken.empty()) {
        bool wasFull;
        bool empty;
        {
            // What was taken over last time has all been handed out: its room is free again.
            const std::lock_guard<std::mutex> lock(mutex);
            wasFull = heldBytes >= kMaxHeldBytes;
            heldBytes -= takenBytes;
            takenBytes = queuedBytes;
            queuedBytes = 0;
            empty = queue.empty();
            taken.swap(queue);
        }
        if (wasFull)
            roomMade.notify_one();
        if (empty)
            return false;
    }
    *datagram = std::move(taken.front());
    taken.pop_front();
    return true;
}

bool DatagramReader::Stopping()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

bool DatagramReader::WaitForRoom()
{
    std::unique_lock<std::mutex> lock(mutex);
    roomMade.wait(lock, [this] { return stopping || heldBytes < kMaxHeldBytes; });
    return !stopping;
}

void DatagramReader::Run()
{
    // When the user-interface thread is busy, as it is while a burst of answers comes in,
    // the scheduler lets it finish its time slice before a woken reader runs: long enough for
    // a few hundred answers to overflow an ordinary user's buffer. A short slice of its own
    // (kernels with per-task slices, 6.12 on; older ones keep their default) lets the reader
    // in at once. It needs no privilege, and the reader uses the processor only briefly.
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.runtime = 100 * 1000;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);

    // Not zeroed: a slot's pages are touched only as far as datagrams fill them.
    const std::unique_ptr<char[]> buffers(new char[kBatch * kSlotBytes]);
    iovec payloads[kBatch];
    sockaddr_in senders[kBatch];
    alignas(cmsghdr) char controls[kBatch][CMSG_SPACE(sizeof(in_pktinfo))];
    mmsghdr messages[kBatch];

    const auto resetLengths = [&](int i) {
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        messages[i].msg_hdr.msg_controllen = sizeof controls[i];
    };
    // Set up once; a read changes only the lengths of the slots it filled, which are set
    // back after it: most reads fill one slot or two of the batch.
    for (int i = 0; i < kBatch; ++i) {
        payloads[i] = {buffers.get() + size_t(i) * kSlotBytes, kSlotBytes};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_iov = &payloads[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = controls[i];
        resetLengths(i);
    }
    std::vector<pollfd> waits;
    for (const int fd : fds)
        waits.push_back({fd, POLLIN, 0});
    waits.push_back({stopFd, POLLIN, 0});
    // Kept from read to read: most reads bring a datagram or two, not a whole batch.
    std::vector<ReceivedDatagram> batch;
    batch.reserve(kBatch);

    // Each socket with something waiting gives a batch in turn, so that none waits on
    // another's burst; the reader sleeps once all of them are empty.
    size_t next = fds.size();
    while (WaitForRoom()) {
        while (next < fds.size() && !(waits[next].revents & (POLLIN | POLLERR)))
            ++next;
        if (next == fds.size()) {
            // Without the eventfd (no descriptor was left for it) the reader looks for the
            // stop now and then instead of being woken for it.
            if (::poll(waits.data(), waits.size(), stopFd >= 0 ? -1 : 100) < 0 && errno != EINTR)
                return;
            if (waits.back().revents || (stopFd < 0 && Stopping()))
                return;
            next = 0;
            continue;
        }
        const int fd = fds[next++];
        // Set before the read and cleared once the queue has what it read: whoever looks at
        // the kernel's queue, then at this, then at the queue, misses no datagram on its way.
        reading = true;
        const int count = ::recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            reading = false;
            continue;
        }
        // Copied out before the lock is taken, so the other side never waits on it.
        batch.clear();
        qsizetype batchBytes = 0;
        if (count < 0) {
            // The owner hears of the failure in turn and decides; reading ends here.
            const int error = errno;
            batch.emplace_back().error = error;
        }
        bool heard[kBatch];
        qsizetype heardBytes = 0;
        for (int i = 0; i < count; ++i) {
            const msghdr& header = messages[i].msg_hdr;
            heard[i] = !filter || filter(header.msg_control, header.msg_controllen);
            if (heard[i])
                heardBytes += qsizetype(messages[i].msg_len);
        }
        QByteArray bytes(heardBytes, Qt::Uninitialized);
        // Taken once: data() on an array already shared would copy it.
        char* const out = bytes.data();
        qsizetype offset = 0;
        for (int i = 0; i < count; ++i) {
            if (!heard[i])
                continue;
            ReceivedDatagram& datagram = batch.emplace_back();
            datagram.length = qsizetype(messages[i].msg_len);
            std::memcpy(out + offset, payloads[i].iov_base, size_t(datagram.length));
            datagram.batch = bytes;
            datagram.offset = offset;
            offset += datagram.length;
            datagram.sender = ntohl(senders[i].sin_addr.s_addr);
            datagram.port = ntohs(senders[i].sin_port);
            batchBytes += datagram.length + kEntryOverhead;
        }
        for (int i = 0; i < count; ++i)
            resetLengths(i);
        bool filled;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            const bool wasEmpty = queue.empty();
            for (ReceivedDatagram& datagram : batch)
                queue.push_back(std::move(datagram));
            queuedBytes += batchBytes;
            heldBytes += batchBytes;
            filled = wasEmpty && !batch.empty();
        }
        // Only the first datagram after the queue ran empty needs a wake-up: the other side
        // takes until it finds the queue empty.
        if (filled)
            wake();
        reading = false;
        if (count < 0)
            return;
    }
}
