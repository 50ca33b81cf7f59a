#pragma once
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QtGlobal>

#include <json/json.h>

// Says "halvane-devsim: <message>" on standard error and ends the process with status 2:
// what it was given cannot be simulated.
[[noreturn]] void Fail(const QString& message);

// The bytes of a file named in the simulator's arguments, or ends the process. Started as root
// for someone else, who named the files (HALVANE_DEVSIM_READ_AS="uid:gid" in root's own
// environment, never in the arguments), it opens them with that user's rights alone, so
// that naming a file root alone may read shows nothing of it.
QByteArray ReadGivenFile(const QString& path, const QString& what);

// A device's "mac" ("00:11:22:33:44:55"); every service needs one, so a device without a
// valid one ends the process.
MacAddress DeviceMac(const Json::Value& device);

// The link of the simulator's interface stands for the devices' power: a radio cabled straight
// to the PC (or through a passive PoE injector) takes the link down with it while it is off.
// The link as found at the start: up, the devices booted long ago.
void FoundLink(bool up);
// The link as it changes.
void SetLinkUp(bool up);
// How long the link has been up, in milliseconds; -1 while it is down.
qint64 LinkUpForMs();

// One datagram that reached the simulator's port.
struct Datagram {
    QByteArray bytes;
    quint32 senderAddress = 0; // host byte order
    quint16 senderPort = 0;
};

// Where a device sends its answers, as devices do in the field: back to the sender; or, as
// one in another subnet than the PC must, having no route back, by broadcast to the sender's
// port: to 255.255.255.255, or to its own subnet's broadcast address.
enum class ReplyMode { Unicast, LimitedBroadcast, DirectedBroadcast };

// A device's own address, from which it answers, and how it answers.
struct DeviceAddressing {
    quint32 address = 0; // host byte order; 0: the simulator's interface address
    quint32 netmask = 0xffffff00;
    ReplyMode mode = ReplyMode::Unicast;
};

// The common --reply option (every device's manner unless it names its own).
void AddAddressingOptions(QCommandLineParser& parser);
// A device's "ip", "netmask" and "reply" ("unicast", "broadcast", "directed"); a device
// without "reply" answers as --reply says.
DeviceAddressing ReadAddressing(const Json::Value& device, const QCommandLineParser& parser);
quint32 ParseIpv4(const std::string& text);

// How a simulated service answers: to the sender's port, as `from` says.
class Replier {
public:
    virtual ~Replier() = default;
    virtual void Reply(const Datagram& to, const QByteArray& bytes, const DeviceAddressing& from) = 0;
};

// One side of the simulated devices (bootloader, management service). Every datagram is
// offered to each service in turn.
class SimulatedService {
public:
    virtual ~SimulatedService() = default;
    virtual void Handle(const Datagram& datagram, Replier& replier) = 0;
};

// Each service adds its command-line options, then is built from them and from the devices
// file (a JSON array, one object per simulated device; each service reads its own members).
struct ServiceFactory {
    void (*addOptions)(QCommandLineParser& parser);
    SimulatedService* (*create)(const QCommandLineParser& parser, const Json::Value& devices);
};
