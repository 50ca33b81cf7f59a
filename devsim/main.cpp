// halvane-devsim: plays the bootloaders and management services of simulated devices on
// one network interface, for tests and benchmarks. Run it only inside a private network
// namespace: it answers broadcasts.
#include "BootloaderSim.h"
#include "ForgerSim.h"
#include "ManagementSim.h"
#include "Simulator.h"

#include "platform/AdapterWatch.h"
#include "platform/AsyncUdpSocket.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const ServiceFactory kServices[] = {
    kBootloaderService,
    kManagementService,
    kForgerService,
};

// Receives on UDP kDevicePort of one interface and hands each datagram to every service.
class SimulatorSocket : public AsyncUdpSocket, public Replier {
public:
    std::vector<std::unique_ptr<SimulatedService>> services;
    bool record = false;
    bool foreignSources = false; // devices may answer from addresses the interface lacks

    void Reply(const Datagram& to, const QByteArray& bytes, const DeviceAddressing& from) override
    {
        quint32 destination = to.senderAddress;
        if (from.mode == ReplyMode::LimitedBroadcast)
            destination = 0xffffffffu;
        else if (from.mode == ReplyMode::DirectedBroadcast)
            destination = from.address | ~from.netmask;
        SendTo(bytes.constData(), int(bytes.size()), destination, to.senderPort, foreignSources ? from.address : 0);
    }

protected:
    void OnReceive(int) override
    {
        QByteArray buffer(65536, Qt::Uninitialized);
        QString sender;
        quint16 port = 0;
        const int n = ReceiveFrom(buffer.data(), int(buffer.size()), &sender, &port);
        if (n < 0 || n > buffer.size())
            return;
        // inet_pton rather than QHostAddress: this runs for every datagram of a benchmark.
        in_addr address{};
        inet_pton(AF_INET, sender.toLatin1().constData(), &address);
        Datagram datagram{buffer.left(n), ntohl(address.s_addr), port};
        if (record) {
            // One JSON line per datagram received, for the tests to read.
            std::printf("{\"from\":\"%s:%u\",\"hex\":\"%s\"}\n", sender.toLatin1().constData(), port,
                        datagram.bytes.toHex().constData());
            std::fflush(stdout);
        }
        for (const auto& service : services)
            service->Handle(datagram, *this);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulates Halvane devices on one network interface: their bootloaders and their management\n"
                       "services answer on UDP port 1467. Run it only inside a private network namespace."));
    parser.addHelpOption();
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
                                             QStringLiteral("Network interface to listen on (default vdev)."),
                                             QStringLiteral("name"), QStringLiteral("vdev"));
    const QCommandLineOption devicesOption(QStringLiteral("devices"),
                                           QStringLiteral("JSON file with an array of simulated devices."),
                                           QStringLiteral("file"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Print every datagram received as a JSON line {\"from\",\"hex\"} on stdout."));
    parser.addOptions({interfaceOption, devicesOption, recordOption});
    AddAddressingOptions(parser);
    for (const ServiceFactory& factory : kServices)
        factory.addOptions(parser);
    parser.process(application);

    Json::Value devices(Json::arrayValue);
    if (parser.isSet(devicesOption)) {
        const QString path = parser.value(devicesOption);
        const QByteArray text = ReadGivenFile(path, QStringLiteral("devices"));
        if (!Json::Reader().parse(text.constData(), text.constData() + text.size(), devices) || !devices.isArray())
            Fail(QStringLiteral("%1 is not a JSON array of devices").arg(path));
    }

    SimulatorSocket socket;
    socket.record = parser.isSet(recordOption);
    for (const ServiceFactory& factory : kServices)
        socket.services.emplace_back(factory.create(parser, devices));
    if (!socket.Create({}, kDevicePort) || socket.BindToDevice(parser.value(interfaceOption).toUtf8()) != 0) {
        std::fprintf(stderr, "halvane-devsim: cannot listen on %s port %u: error %d\n",
                     qPrintable(parser.value(interfaceOption)), kDevicePort, socket.LastError());
        return 1;
    }
    AdapterWatch link(int(if_nametoindex(parser.value(interfaceOption).toUtf8().constData())), 0);
    const auto up = [](AdapterWatch::State state) {
        return state == AdapterWatch::State::Ready || state == AdapterWatch::State::NoAddress;
    };
    FoundLink(up(link.Current()));
    QObject::connect(&link, &AdapterWatch::Changed, &application,
                     [up](AdapterWatch::State state) { SetLinkUp(up(state)); });
    socket.EnlargeReceiveBuffer();
    // The simulator stands for many devices, each of which would have a buffer of its own: a
    // client that asks them all at once, as the benchmark's floor does, would overflow one
    // device's worth. As root it takes the room past the cap that the tool is held to.
    if (const int wanted = 64 * 1024 * 1024; ::geteuid() == 0)
        ::setsockopt(socket.SocketDescriptor(), SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
    if (socket.EnableBroadcast() != 0)
        Fail(QStringLiteral("cannot send broadcasts: error %1").arg(socket.LastError()));
    // Without the privilege every device answers from the interface's own address.
    socket.foreignSources = socket.AllowForeignSource() == 0;
    if (!socket.foreignSources)
        std::fprintf(stderr,
                     "halvane-devsim: devices answer from the interface's address, not their own: "
                     "error %d (needs CAP_NET_ADMIN)\n",
                     socket.LastError());
    // Tests wait for this line before they send.
    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    return application.exec();
}
