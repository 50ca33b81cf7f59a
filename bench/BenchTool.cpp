// The tool's side of the benchmark: the scan service that the Scan page runs when Scan is
// pressed, without its window — the management socket, the probes, the session chain and the
// device records. No row text is made: without a window, no row is drawn.
#include "Bench.h"

#include "mgmt/ScanService.h"
#include "platform/AsyncUdpSocket.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <net/if.h>
#include <unordered_map>

namespace {

// Counts what goes out and what is read; everything else is the page's socket as it is.
class CountingSocket : public TolverinBootloaderToolUdpSocket {
public:
    using TolverinBootloaderToolUdpSocket::TolverinBootloaderToolUdpSocket;

    int SendDatagram(const char* data, int length) override
    {
        const int sent = TolverinBootloaderToolUdpSocket::SendDatagram(data, length);
        if (sent == length)
            ++sentCount;
        // A session starts with the info request; a second one to the same device is a
        // session started again after a lost reply.
        static const QByteArray kInfo("GET /api/tovmng/info\r\n");
        if (length > kHeaderLength && QByteArrayView(data + kHeaderLength, length - kHeaderLength).startsWith(kInfo)
            && ++infoRequests[MacAddress::FromBytes(data + 14)] == 2)
            ++restarted;
        return sent;
    }

    long sentCount = 0;
    long receivedCount = 0;
    long restarted = 0;
    // By destination MAC; keyed by value, so that the count costs the tool's side no allocation.
    std::unordered_map<MacAddress, int> infoRequests;

    void OnDatagram(QByteArrayView bytes, const Endpoint& sender) override
    {
        ++receivedCount;
        TolverinBootloaderToolUdpSocket::OnDatagram(bytes, sender);
    }
};

} // namespace

int RunTool(int deviceCount, int timeoutMs)
{
    int argc = 1;
    char name[] = "halvane-bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // What a window would show in a box goes to the standard error stream here.
    StderrMessageBoxes messages;
    StderrDiagnostics diagnostics;
    CountingSocket* counting = nullptr;
    AsyncUdpSocket* kernel = nullptr;
    ScanService service(
        messages, diagnostics,
        [&](TolverinBootloaderToolUdpSocketF* callback, const MacAddress& localMac, const Adapter& adapter) {
            auto transport = std::make_unique<AsyncUdpSocket>();
            kernel = transport.get();
            auto socket = std::make_unique<CountingSocket>(callback, localMac, adapter, std::move(transport), messages,
                                                           diagnostics);
            counting = socket.get();
            return socket;
        });
    const DeviceSessions& sessions = service.Sessions();
    const auto finished = [](const devInfo& device) {
        return device.shown.written && device.shown.status == ListedStatus::Finish;
    };

    // Each device reads "Finish" once, when its session has ended; the whole list is checked
    // only when the count says all of them may have.
    int finishedSeen = 0;
    auto allFinished = [&] {
        if (int(sessions.Devices().size()) != deviceCount)
            return false;
        for (const auto& [mac, device] : sessions.Devices()) {
            if (!finished(device))
                return false;
        }
        return true;
    };
    QElapsedTimer clock;
    double wallMs = -1;
    QObject::connect(&sessions, &DeviceSessions::DeviceChanged, [&](const MacAddress& mac) {
        const devInfo* device = sessions.Find(mac);
        if (!device || !finished(*device))
            return;
        if (++finishedSeen >= deviceCount && wallMs < 0 && allFinished()) {
            wallMs = double(clock.nsecsElapsed()) / 1e6;
            application.quit();
        }
    });

    QTimer::singleShot(timeoutMs, &application, &QCoreApplication::quit);
    clock.start();
    // One probe at once, then one every two seconds.
    service.Start(Adapter::At(int(::if_nametoindex(qgetenv("HALVANE_PC_IF").constData())),
                              QString::fromUtf8(qgetenv("HALVANE_PC_ADDR")), kBenchLocalMac),
                  QString::fromLatin1(kBenchUser), QString::fromLatin1(kBenchPassword));
    if (counting->CreateFailed())
        return 1;
    application.exec();

    RunResult result;
    result.wallMs = wallMs >= 0 ? wallMs : double(clock.nsecsElapsed()) / 1e6;
    for (const auto& [mac, device] : sessions.Devices())
        result.finished += finished(device);
    result.sent = counting->sentCount;
    result.received = counting->receivedCount;
    result.dropped = SocketDrops(kernel->LocalPort());
    result.receiveBuffer = ReceiveBufferBytes(kernel->SocketDescriptor());
    result.restarted = counting->restarted;
    std::printf("%s\n", result.ToLine().c_str());
    return 0;
}
