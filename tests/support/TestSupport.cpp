/*
 * Loads test data and gives tests the two ends of a private test network. The names of its
 * addresses, interfaces, namespaces and control sockets come from HALVANE_ environment variables.
 * The devices' end is reached either by a plain socket created inside another namespace or by a
 * simulator process driven over a local socket. The simulator's output goes through one line
 * reader, which feeds both the text log and the list of datagrams that tests wait on, so Start
 * must come before any wait.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened ends the whole test process through qFatal, so callers need no
// error path and an empty result means an empty file.
QByteArray readTestFile(const QString& name)
{
    QFile file(QStringLiteral(HALVANE_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

} // namespace

// Starts from an explicit array value so that an empty list gives [] and not null.
Json::Value JsonArray(std::initializer_list<Json::Value> items)
{
    Json::Value array(Json::arrayValue);
    for (const Json::Value& item : items)
        array.append(item);
    return array;
}

QString ReadTestData(const QString& name)
{
    return QString::fromUtf8(readTestFile(name));
}

Json::Value ReadTestJson(const QString& name)
{
    const QByteArray text = readTestFile(name);
    Json::Value value;
    if (!Json::Reader().parse(text.constData(), text.constData() + text.size(), value))
        qFatal("%s is not JSON", qPrintable(name));
    return value;
}

// Needs both the marker variable and the vpc interface, so a variable set outside such a namespace
// is not enough.
bool InPrivateNetns()
{
    const char* marker = std::getenv("HALVANE_NETNS");
    return marker && QByteArray(marker) == "1" && QFile::exists(QStringLiteral("/sys/class/net/vpc"));
}

QString PcAddress()
{
    return QString::fromUtf8(qgetenv("HALVANE_PC_ADDR"));
}

QString DeviceAddress()
{
    return QString::fromUtf8(qgetenv("HALVANE_DEV_ADDR"));
}

// The lookup gives 0 when no interface has that name, or when the variable is unset.
int PcInterface()
{
    return int(::if_nametoindex(qgetenv("HALVANE_PC_IF").constData()));
}

Adapter PcAdapter(const MacAddress& mac)
{
    return Adapter::At(PcInterface(), PcAddress(), mac);
}

// The port stays 0; a caller that sends must fill it in, as SendFromDeviceSide does.
sockaddr_in AdapterAddress(const QString& dotted)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, dotted.toLatin1().constData(), &address.sin_addr);
    return address;
}

// Returns a datagram socket that the caller must close, or -1 if any step from opening the
// namespace to binding failed. It listens on all local addresses of the one interface; port 0 lets
// the kernel choose.
int DeviceSideSocket(Segment segment, quint16 port)
{
    const bool devices = segment == Segment::Devices;
    const QByteArray namespacePath = qgetenv(devices ? "HALVANE_DEV_NETNS" : "HALVANE_DEV2_NETNS");
    // Held to its interface, as a device has but the one: a broadcast needs no route then.
    const QByteArray interfaceName = qgetenv(devices ? "HALVANE_DEV_IF" : "HALVANE_DEV2_IF");
    int fd = -1;
    // On a thread of its own: setns() moves only the calling thread, and a socket stays in the
    // namespace it was made in.
    std::thread([&] {
        const int ns = ::open(namespacePath.constData(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        if (::setns(ns, CLONE_NEWNET) == 0) {
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(port);
            if (fd >= 0
                && (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
                    || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.constData(),
                                    socklen_t(interfaceName.size()))
                           != 0
                    || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)) {
                ::close(fd);
                fd = -1;
            }
        }
        ::close(ns);
    }).join();
    return fd;
}

int SendFromDeviceSide(int fd, const QByteArray& bytes, const QString& address, quint16 port)
{
    sockaddr_in to = AdapterAddress(address);
    to.sin_port = htons(port);
    return int(
        ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

// Sends one line and takes everything up to the hang-up as the answer. Just "0" counts as success;
// a failed connection or an empty answer is false.
bool ChangeNetwork(const QString& request)
{
    QLocalSocket connection;
    connection.connectToServer(QString::fromUtf8(qgetenv("HALVANE_NETCTL_SOCKET")));
    if (!connection.waitForConnected(5000))
        return false;
    connection.write((request + QLatin1Char('\n')).toUtf8());
    QByteArray answer;
    // Ends when the peer hangs up or stays silent for five seconds. The bytesAvailable test still
    // collects data that arrived together with the hang-up.
    while (connection.waitForReadyRead(5000) || connection.bytesAvailable())
        answer += connection.readAll();
    return answer.trimmed() == "0";
}

// The change is made here and its success kept in made; the destructor sends undo even when the
// change failed.
NetworkChange::NetworkChange(const QString& change, const QString& undo)
    : undo(undo)
    , made(ChangeNetwork(change))
{
}

NetworkChange::~NetworkChange()
{
    ChangeNetwork(undo);
    // The adapter may come up some time after the undo is answered, so the next test would
    // otherwise start on a dead link. Each poll opens the state file anew to get the current
    // value.
    const bool up = QTest::qWaitFor(
        [] {
            QFile state(QStringLiteral("/sys/class/net/") + QString::fromUtf8(qgetenv("HALVANE_PC_IF"))
                        + QStringLiteral("/operstate"));
            return state.open(QIODevice::ReadOnly) && state.readAll().trimmed() == "up";
        },
        5000);
    if (!up)
        qWarning("the PC's adapter is not up again after \"%s\"", qPrintable(undo));
}

bool DevSim::Start(const Json::Value& devices, const QStringList& arguments)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/devsim-XXXXXX.json"));
    // The simulator opens the file by name after this object is gone, so it must outlive the
    // function; the destructor deletes it.
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    file.write(QByteArray::fromStdString(Json::FastWriter().write(devices)));
    devicesFile = file.fileName();
    file.close();

    // Its error output joins netns-run's, where a sanitizer report from it is seen even
    // when the test passes.
    const bool first = segment == Segment::Devices;
    connection.connectToServer(QString::fromUtf8(qgetenv(first ? "HALVANE_DEVSIM_SOCKET" : "HALVANE_DEVSIM2_SOCKET")));
    if (!connection.waitForConnected(5000)) {
        qWarning("no simulator socket: %s", qPrintable(connection.errorString()));
        return false;
    }
    // One argument per line, closed by a blank line: "--interface", its name, "--devices", the
    // path, "--record", then the extras. An empty argument or one containing a newline would break
    // this framing.
    const QStringList all = QStringList{QStringLiteral("--interface"),
                                        QString::fromUtf8(qgetenv(first ? "HALVANE_DEV_IF" : "HALVANE_DEV2_IF")),
                                        QStringLiteral("--devices"), devicesFile, QStringLiteral("--record")}
                            + arguments;
    connection.write((all.join(QLatin1Char('\n')) + QStringLiteral("\n\n")).toUtf8());
    connection.flush();
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        connection.waitForReadyRead(100);
        ReadLines();
        if (log.contains("{\"ready\":true}"))
            return true;
        // Tested after reading, so a ready line sent just before a hang-up still counts, while an
        // early exit does not use up the five seconds.
        if (connection.state() != QLocalSocket::ConnectedState)
            break;
    }
    qWarning("halvane-devsim did not start; its error output is above");
    return false;
}

DevSim::~DevSim()
{
    if (connection.state() == QLocalSocket::ConnectedState) {
        // The launcher stops the simulator when its input ends and hangs up once it is gone.
        ::shutdown(int(connection.socketDescriptor()), SHUT_WR);
        QDeadlineTimer deadline(5000);
        while (connection.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
            connection.waitForReadyRead(100);
            connection.readAll();
        }
    }
    if (!devicesFile.isEmpty())
        QFile::remove(devicesFile);
}

// Takes what has arrived without waiting. An unfinished line stays in pending: after {"hex":"0a
// nothing is recorded, and once ff"} and a newline follow, the two bytes 0a ff are. Every complete
// line goes to the log, whether or not it is a datagram record.
void DevSim::ReadLines()
{
    pending += connection.readAll();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        log += line + '\n';
        Json::Value value;
        if (Json::Reader().parse(line.toStdString(), value) && value.isMember("hex"))
            received << QByteArray::fromHex(QByteArray::fromStdString(value["hex"].asString()));
    }
}

QList<QByteArray> DevSim::Received()
{
    ReadLines();
    return received;
}

QString DevSim::Output()
{
    ReadLines();
    return QString::fromUtf8(log);
}

// Counts matches among everything received since the start, not since this call: to wait for a
// second identical datagram, pass 2. The count comes before the deadline test, so a timeout of 0
// still checks once.
bool DevSim::WaitForReceived(const std::function<bool(const QByteArray&)>& match, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        ReadLines();
        int found = 0;
        for (const QByteArray& datagram : received)
            found += match(datagram) ? 1 : 0;
        if (found >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        // The tool's side lives in this process, so its event loop must keep turning.
        QTest::qWait(20);
    }
}
