#include "config/WirelessSettings.h"

#include <json/json.h>

namespace {

bool leavesUnchanged(const std::string& entry)
{
    return !entry.empty() && entry.front() == ' ';
}

std::string upToBlank(const std::string& entry)
{
    return entry.substr(0, entry.find(' '));
}

} // namespace

QString BuildWirelessSettings(const QString& txPower, const QString& bandwidth, const QString& distance)
{
    Json::Value radio(Json::objectValue);
    if (const std::string entry = txPower.toStdString(); !leavesUnchanged(entry))
        radio["txpower"] = upToBlank(entry);
    if (const std::string entry = bandwidth.toStdString(); !leavesUnchanged(entry))
        radio["bandwidth"] = entry;
    if (const std::string entry = distance.toStdString(); !leavesUnchanged(entry))
        radio["distance"] = upToBlank(entry);
    radio["name"] = "phy0";

    Json::Value wlan(Json::objectValue);
    wlan["radio"].append(radio);
    Json::Value root(Json::objectValue);
    root["wlan"] = wlan;
    return QString::fromStdString(Json::StyledWriter().write(root));
}
