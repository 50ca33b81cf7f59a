#include "Simulator.h"

#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

void Fail(const QString& message)
{
    std::fprintf(stderr, "halvane-devsim: %s\n", qPrintable(message));
    std::exit(2);
}

namespace {

// Opens `path` for reading as the user of HALVANE_DEVSIM_READ_AS, or as the process is when
// it is not set; -1 when that user may not.
int OpenAsReader(const QByteArray& path)
{
    const QByteArray reader = qgetenv("HALVANE_DEVSIM_READ_AS");
    if (reader.isEmpty())
        return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const QList<QByteArray> ids = reader.split(':');
    bool uidOk = false;
    bool gidOk = false;
    const uid_t uid = ids.value(0).toUInt(&uidOk);
    const gid_t gid = ids.value(1).toUInt(&gidOk);
    if (ids.size() != 2 || !uidOk || !gidOk)
        Fail(QStringLiteral("HALVANE_DEVSIM_READ_AS is not uid:gid"));
    // Root's own groups would open what root's group may read: they go for good. The real
    // and saved ids stay root's, so the socket's privileges come back after the open.
    if (::setgroups(0, nullptr) != 0 || ::setegid(gid) != 0 || ::seteuid(uid) != 0)
        Fail(QStringLiteral("cannot take the rights of %1").arg(QString::fromLatin1(reader)));
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        Fail(QStringLiteral("cannot take root's rights back"));
    return descriptor;
}

} // namespace

QByteArray ReadGivenFile(const QString& path, const QString& what)
{
    const int descriptor = OpenAsReader(QFile::encodeName(path));
    QFile file;
    if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (descriptor >= 0)
            ::close(descriptor);
        Fail(QStringLiteral("cannot read %1 %2").arg(what, path));
    }
    return file.readAll();
}

MacAddress DeviceMac(const Json::Value& device)
{
    if (!device.isObject() || !device["mac"].isString())
        Fail(QStringLiteral("every device needs a \"mac\""));
    const QString text = QString::fromStdString(device["mac"].asString());
    const std::optional<MacAddress> mac = MacAddress::Parse(text);
    if (!mac)
        Fail(QStringLiteral("\"%1\" is not a MAC address").arg(text));
    return *mac;
}

namespace {

constexpr qint64 kDown = -1;
// A link found up at the start has been up for as long as anyone can tell: its devices booted.
constexpr qint64 kLongAgo = -(qint64(1) << 40);

QElapsedTimer& Clock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

qint64 upSince = kDown; // on Clock(), or kDown, or kLongAgo

} // namespace

void FoundLink(bool up)
{
    upSince = up ? kLongAgo : kDown;
}

void SetLinkUp(bool up)
{
    if (!up)
        upSince = kDown;
    else if (upSince == kDown)
        upSince = Clock().elapsed();
}

qint64 LinkUpForMs()
{
    return upSince == kDown ? -1 : Clock().elapsed() - upSince;
}

namespace {

const QCommandLineOption kReplyOption(
    QStringLiteral("reply"),
    QStringLiteral("How devices answer unless they name their own \"reply\": unicast (to the sender),\n"
                   "broadcast (to 255.255.255.255) or directed (to the broadcast address of the\n"
                   "device's own subnet); always to the sender's port (default unicast)."),
    QStringLiteral("mode"), QStringLiteral("unicast"));

ReplyMode ReplyModeByName(const std::string& name)
{
    if (name == "unicast")
        return ReplyMode::Unicast;
    if (name == "broadcast")
        return ReplyMode::LimitedBroadcast;
    if (name == "directed")
        return ReplyMode::DirectedBroadcast;
    Fail(QStringLiteral("unknown reply mode \"%1\"").arg(QString::fromStdString(name)));
}

} // namespace

void AddAddressingOptions(QCommandLineParser& parser)
{
    parser.addOption(kReplyOption);
}

quint32 ParseIpv4(const std::string& text)
{
    bool ok = false;
    const quint32 address = QHostAddress(QString::fromStdString(text)).toIPv4Address(&ok);
    if (!ok)
        Fail(QStringLiteral("\"%1\" is not an IPv4 address").arg(QString::fromStdString(text)));
    return address;
}

DeviceAddressing ReadAddressing(const Json::Value& device, const QCommandLineParser& parser)
{
    DeviceAddressing addressing;
    addressing.address = ParseIpv4(device.get("ip", "0.0.0.0").asString());
    addressing.netmask = ParseIpv4(device.get("netmask", "255.255.255.0").asString());
    addressing.mode = ReplyModeByName(device.get("reply", parser.value(kReplyOption).toStdString()).asString());
    return addressing;
}
