#pragma once
// Shared pieces of the tests: the namespace guard, a message-box recorder and a handle on
// the device simulator.
#include "platform/MacAddress.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QList>
#include <QLocalSocket>
#include <QString>
#include <QStringList>

#include <json/json.h>

#include <functional>
#include <netinet/in.h>

// A MAC text the test knows to be one, as a MAC.
inline MacAddress ParseMac(const QString& text)
{
    return MacAddress::Parse(text).value();
}

// A JSON array of the values given, in order: a devices file for the simulator, say.
Json::Value JsonArray(std::initializer_list<Json::Value> items);

// A file of tests/data, whole, as text or parsed as JSON. A missing or malformed file ends
// the test program: every test that reads one depends on it.
QString ReadTestData(const QString& name);
Json::Value ReadTestJson(const QString& name);

// True inside the private network namespace that tests/netns-run makes. Tests that send
// anything call QSKIP unless this holds, so they never broadcast on the machine's own network.
bool InPrivateNetns();

#define REQUIRE_PRIVATE_NETNS()                                                                    \
    do {                                                                                           \
        if (!InPrivateNetns())                                                                     \
            QSKIP("needs the private network namespace of tests/netns-run");                     \
    } while (false)

// The two ends of the namespace's veth pair, as tests/netns-run names them: the PC side,
// where the tool's sockets bind, and the device side, where the simulator and other senders
// stand in for devices.
QString PcAddress();
QString DeviceAddress();

// An IPv4 socket address as the adapter list hands it over.
sockaddr_in AdapterAddress(const QString& dotted);

// The far ends of tests/netns-run's two veth pairs: the devices' segment behind the PC's
// vpc, and the second segment behind vpc2.
enum class Segment { Devices, Second };

// A blocking UDP socket (file descriptor, broadcast allowed, on `port` or one the system
// chooses) on the far end of a segment: it sends and hears as a device there would, its
// datagrams reaching the PC through the veth pair. Needs root; -1 on failure.
int DeviceSideSocket(Segment segment = Segment::Devices, quint16 port = 0);
// Sends from such a socket to an IPv4 address (dotted) and port; what sendto() returned.
int SendFromDeviceSide(int fd, const QByteArray& bytes, const QString& address, quint16 port);

// Records message boxes instead of showing them, for as long as it lives: the text and the
// icon of each, in order.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList texts;
    QList<MessageIcon> icons;

private:
    MessageBoxHandler previous;
};

// halvane-devsim running on the namespace's device side with --record, started through
// tests/netns-run's simulator socket, so that a test running as an ordinary user can have it.
class DevSim {
public:
    // Starts the simulator with the devices (a JSON array, written to a temporary file) and
    // extra arguments, and waits until it listens. False if it did not come up.
    bool Start(const Json::Value& devices, const QStringList& arguments = {});
    // Stops it and waits until it has let go of its port.
    ~DevSim();

    // Every datagram it received so far, as raw bytes, in order.
    QList<QByteArray> Received();
    // Waits until Received() has at least `count` datagrams that satisfy `match`.
    bool WaitForReceived(const std::function<bool(const QByteArray&)>& match, int count = 1, int timeoutMs = 5000);
    // Every whole line it printed to its standard output so far.
    QString Output();

private:
    void ReadLines();
    QLocalSocket connection;
    QString devicesFile;
    QByteArray pending;
    QByteArray log;
    QList<QByteArray> received;
};
