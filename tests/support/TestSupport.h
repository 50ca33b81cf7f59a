#pragma once
// Shared pieces of the tests: the namespace guard, recorders for what the tool is handed
// (message boxes, diagnostics, links) and a handle on the device simulator.
#include "platform/AsyncUdpSocket.h"
#include "platform/MacAddress.h"
#include "widgets/AppContext.h"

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

#define REQUIRE_PRIVATE_NETNS()                                                                                        \
    do {                                                                                                               \
        if (!InPrivateNetns())                                                                                         \
            QSKIP("needs the private network namespace of tests/netns-run");                                           \
    } while (false)

// The two ends of the namespace's veth pair, as tests/netns-run names them: the PC side,
// where the tool's sockets bind, and the device side, where the simulator and other senders
// stand in for devices.
QString PcAddress();
QString DeviceAddress();
// The PC side's interface index (0 outside the namespace), and it with its address.
int PcInterface();
Adapter PcAdapter(const MacAddress& mac = {});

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

// Has tests/netns-run change the namespace's adapters as root, whoever runs the test:
// "link IF up|down" (a PC end, or a device end, which pulls the PC end's cable) or
// "addr add|del ADDRESS/PREFIX IF". True when the change was made.
bool ChangeNetwork(const QString& request);

// A change made with ChangeNetwork that is undone when the test ends, whichever way it ends;
// the PC's adapter is then up again before the next test.
class NetworkChange {
public:
    NetworkChange(const QString& change, const QString& undo);
    ~NetworkChange();
    NetworkChange(const NetworkChange&) = delete;
    NetworkChange& operator=(const NetworkChange&) = delete;
    bool Made() const { return made; }

private:
    QString undo;
    bool made;
};

// Records message boxes instead of showing them: the text and the icon of each, in order.
// Questions are kept apart and answered with `answer`.
class MessageRecorder : public MessageBoxes {
public:
    void Show(const QString& text, MessageIcon icon) override
    {
        texts << text;
        icons << icon;
    }
    bool Ask(const QString& text) override
    {
        questions << text;
        return answer;
    }
    QStringList texts;
    QList<MessageIcon> icons;
    QStringList questions;
    bool answer = true;
};

// Keeps the diagnostics written, one after the other.
class DiagnosticsRecorder : public Diagnostics {
public:
    void Write(const QByteArray& written) override { text += written; }
    QByteArray text;
};

// Starts nothing: answers Start with the queued codes (success once they run out) and records
// what it was asked to start, one "program argument..." line per call.
class RecordingLauncher : public LinkLauncher {
public:
    int Start(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList{program} + arguments).join(u' ');
        return codes.isEmpty() ? kLaunchSucceeded : codes.takeFirst();
    }
    bool ReadHtmlHandler(QString* commandLine) override
    {
        *commandLine = handler;
        return !handler.isEmpty();
    }

    QList<int> codes;
    QString handler; // empty: no program registered for HTML pages
    QStringList started;
};

// Answers the tool's "save as" and "open" questions instead of a file dialog: with `choice`
// or `opened`, or as a cancelled dialog when there is none. Keeps what each question offered.
class FileAnswer : public FileAsker {
public:
    std::optional<SaveChoice> Ask(QWidget*, const QString& title, const QList<FileType>& types) override
    {
        Asked(title, types);
        return choice;
    }
    std::optional<QString> AskOpen(QWidget*, const QString& title, const QList<FileType>& types) override
    {
        Asked(title, types);
        return opened;
    }

    std::optional<SaveChoice> choice;
    std::optional<QString> opened;
    QStringList titles;
    QList<QStringList> filters;

private:
    void Asked(const QString& title, const QList<FileType>& types)
    {
        titles << title;
        QStringList offered;
        for (const FileType& type : types)
            offered << type.filter + QLatin1Char(' ') + type.suffix;
        filters << offered;
    }
};

// What a window, page or service is made with in a test: recorders, and the interface
// language the test chooses.
struct TestContext {
    explicit TestContext(UiLanguage language = UiLanguage::English)
        : context{language, messages, diagnostics, links, files}
    {
    }
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    MessageRecorder messages;
    DiagnosticsRecorder diagnostics;
    RecordingLauncher links;
    FileAnswer files;
    const AppContext context;
};

// halvane-devsim running on the namespace's device side with --record, started through
// tests/netns-run's simulator socket, so that a test running as an ordinary user can have it.
class DevSim {
public:
    // On the far end of `segment`.
    explicit DevSim(Segment segment = Segment::Devices)
        : segment(segment)
    {
    }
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
    Segment segment;
    QLocalSocket connection;
    QString devicesFile;
    QByteArray pending;
    QByteArray log;
    QList<QByteArray> received;
};
