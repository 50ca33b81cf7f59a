/*
 * Builds the settings JSON from a NetworkSettings; the address and netmask are written in every
 * case, the rest only when given or switched on.
 */
#include "config/NetworkSettings.h"

#include <json/json.h>

QString BuildNetworkSettings(const NetworkSettings& settings)
{
    Json::Value bridge(Json::objectValue);
    bridge["ip"] = settings.ip.toStdString();
    bridge["netmask"] = settings.netmask.toStdString();
    if (settings.gateway != kBlankAddress)
        bridge["gateway"] = settings.gateway.toStdString();
    if (settings.dns != kBlankAddress)
        bridge["dns"] = settings.dns.toStdString();

    Json::Value root(Json::objectValue);
    root["net"]["bridge"] = bridge;
    // Three outcomes: no "sys" member at all, "enable" false alone, or "enable" true together with
    // the server.
    if (settings.setManagement) {
        Json::Value remote(Json::objectValue);
        remote["enable"] = settings.remoteEnabled;
        if (settings.remoteEnabled)
            remote["server"] = settings.server.toStdString();
        root["sys"]["management"]["remote"] = remote;
    }
    return QString::fromStdString(Json::StyledWriter().write(root));
}
