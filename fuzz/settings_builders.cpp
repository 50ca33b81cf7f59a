// The two settings builders with any texts the dialogs could hand them (a server name and the
// address controls' texts in the network settings, the drop-down texts in the wireless ones).
// Their output must be JSON that reads back to exactly what went in. The first input byte
// holds the two check boxes; then come eight texts, each a length byte and its bytes.
#include "FuzzSupport.h"

#include "config/NetworkSettings.h"
#include "config/WirelessSettings.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace {

Json::Value ReadBack(const QString& text)
{
    FUZZ_CHECK(text.endsWith(QLatin1Char('\n')));
    const std::string narrow = text.toStdString();
    Json::Value root;
    FUZZ_CHECK(Json::Reader().parse(narrow, root));
    FUZZ_CHECK(root.isObject());
    return root;
}

using Members = std::vector<std::string>;

void CheckMembers(const Json::Value& object, const Members& names)
{
    FUZZ_CHECK(object.isObject() && object.getMemberNames() == names);
}

void CheckText(const Json::Value& value, const std::string& expected)
{
    FUZZ_CHECK(value.isString() && value.asString() == expected);
}

void CheckNetwork(const NetworkSettings& settings)
{
    const Json::Value root = ReadBack(BuildNetworkSettings(settings));
    CheckMembers(root, settings.setManagement ? Members{"net", "sys"} : Members{"net"});
    CheckMembers(root["net"], {"bridge"});
    const Json::Value& bridge = root["net"]["bridge"];
    const bool gateway = settings.gateway != QLatin1String("0.0.0.0");
    const bool dns = settings.dns != QLatin1String("0.0.0.0");
    Members names;
    if (dns)
        names.push_back("dns");
    if (gateway)
        names.push_back("gateway");
    names.insert(names.end(), {"ip", "netmask"});
    CheckMembers(bridge, names);
    CheckText(bridge["ip"], settings.ip.toStdString());
    CheckText(bridge["netmask"], settings.netmask.toStdString());
    if (gateway)
        CheckText(bridge["gateway"], settings.gateway.toStdString());
    if (dns)
        CheckText(bridge["dns"], settings.dns.toStdString());
    if (!settings.setManagement)
        return;
    CheckMembers(root["sys"], {"management"});
    CheckMembers(root["sys"]["management"], {"remote"});
    const Json::Value& remote = root["sys"]["management"]["remote"];
    CheckMembers(remote, settings.remoteEnabled ? Members{"enable", "server"} : Members{"enable"});
    FUZZ_CHECK(remote["enable"].isBool() && remote["enable"].asBool() == settings.remoteEnabled);
    if (settings.remoteEnabled)
        CheckText(remote["server"], settings.server.toStdString());
}

// An entry that begins with a blank leaves its member out; otherwise the member holds the
// text, or for power and distance the text up to its first blank.
void CheckEntry(const Json::Value& radio, const char* member, const QString& entry, bool upToBlank)
{
    const std::string text = entry.toStdString();
    if (!text.empty() && text.front() == ' ') {
        FUZZ_CHECK(!radio.isMember(member));
        return;
    }
    CheckText(radio[member], upToBlank ? text.substr(0, text.find(' ')) : text);
}

void CheckWireless(const QString& txPower, const QString& bandwidth, const QString& distance)
{
    const Json::Value root = ReadBack(BuildWirelessSettings(txPower, bandwidth, distance));
    CheckMembers(root, {"wlan"});
    CheckMembers(root["wlan"], {"radio"});
    const Json::Value& list = root["wlan"]["radio"];
    FUZZ_CHECK(list.isArray() && list.size() == 1);
    const Json::Value& radio = list[0];
    CheckText(radio["name"], "phy0");
    CheckEntry(radio, "txpower", txPower, true);
    CheckEntry(radio, "bandwidth", bandwidth, false);
    CheckEntry(radio, "distance", distance, true);
    const int members = 1 + radio.isMember("txpower") + radio.isMember("bandwidth") + radio.isMember("distance");
    FUZZ_CHECK(int(radio.size()) == members);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputReader input(data, size);
    const quint8 boxes = input.Byte();
    auto text = [&input] { return QString::fromUtf8(input.Bytes(input.Byte())); };

    NetworkSettings network;
    network.setManagement = boxes & 1;
    network.remoteEnabled = boxes & 2;
    network.ip = text();
    network.netmask = text();
    network.gateway = text();
    network.dns = text();
    network.server = text();
    CheckNetwork(network);

    const QString txPower = text();
    const QString bandwidth = text();
    const QString distance = text();
    CheckWireless(txPower, bandwidth, distance);
    return 0;
}
