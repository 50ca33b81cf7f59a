#include "Simulator.h"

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
