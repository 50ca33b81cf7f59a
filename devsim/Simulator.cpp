#include "Simulator.h"

#include <QElapsedTimer>
#include <QHostAddress>

#include <cstdio>
#include <cstdlib>

void Fail(const QString& message)
{
    std::fprintf(stderr, "halvane-devsim: %s\n", qPrintable(message));
    std::exit(2);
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
