/*
 * Turns the texts of chosen drop-down entries into the radio settings JSON, and supplies the
 * entries themselves. The builder goes by where an entry's first blank stands, so the spelling in
 * the lists matters.
 */
#include "config/WirelessSettings.h"

#include <json/json.h>

namespace {

// An empty text does not count as unchanged: its member is sent with an empty value.
bool leavesUnchanged(const std::string& entry)
{
    return !entry.empty() && entry.front() == ' ';
}

std::string upToBlank(const std::string& entry)
{
    // "27 dBm" gives "27"; without a blank, find returns npos and the whole text stays, as for
    // "Default".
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
    // Set in every case, so the radio object has its name even when all three choices are left
    // unchanged.
    radio["name"] = "phy0";

    Json::Value wlan(Json::objectValue);
    wlan["radio"].append(radio);
    Json::Value root(Json::objectValue);
    root["wlan"] = wlan;
    return QString::fromStdString(Json::StyledWriter().write(root));
}

QStringList TxPowerEntries()
{
    QStringList entries;
    for (int dbm : {1, 3, 6, 9, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        entries << QStringLiteral("%1 dBm").arg(dbm);
    return entries;
}

QStringList BandwidthEntries()
{
    return {QStringLiteral("20"), QStringLiteral("20/40"), QStringLiteral("40")};
}

QStringList DistanceEntries()
{
    return {QStringLiteral("3000 m"), QStringLiteral("5000 m"), QStringLiteral("10000 m")};
}
