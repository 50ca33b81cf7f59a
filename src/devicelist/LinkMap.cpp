/*
 * Sorts the device records into masters with their stations and three groups of leftovers, then
 * writes the result as a text tree or as JSON. MapLinks puts each device in exactly one place, and
 * the two writers only walk what it built. The map holds pointers to the records rather than
 * copies, so the DevMap must outlive it.
 */
#include "devicelist/LinkMap.h"

#include "devicelist/DeviceExport.h"
#include "devicelist/DeviceRowText.h"
#include "platform/DeviceText.h"

#include <algorithm>

namespace {

// The columns of a device's line: MAC, IP, status, SSID, link, BSSID. A heading has its text alone.
constexpr int kLinkColumns[] = {0, 1, kDeviceStatusColumn, 10, 9, 11};

QString Line(const QString& first, const devInfo* device, UiLanguage language)
{
    QString line = first;
    for (int column : kLinkColumns) {
        if (!device)
            break;
        // The caller has already put the MAC into `first`, behind its branch if it has one.
        if (column == 0)
            continue;
        // The tab is added outside the escaping, so it remains a separator.
        line += QLatin1Char('\t') + EscapeForTerminal(DeviceCellText(*device, column, language));
    }
    return line + QLatin1Char('\n');
}

// A group's members below it: "├─" before each but the last, "└─" before the last.
QString Branches(const std::vector<const devInfo*>& devices, UiLanguage language)
{
    QString text;
    for (size_t i = 0; i < devices.size(); ++i) {
        // Of three devices the first two get "├─" and the third "└─"; a single device gets "└─".
        const QString branch = i + 1 < devices.size() ? QStringLiteral("├─") : QStringLiteral("└─");
        text += Line(branch + devices[i]->mac.Text(), devices[i], language);
    }
    return text;
}

Json::Value Records(const std::vector<const devInfo*>& devices)
{
    // Created as an array so that an empty group is written as [] and not as null.
    Json::Value records(Json::arrayValue);
    for (const devInfo* device : devices)
        records.append(ExportRecord(*device));
    return records;
}

} // namespace

LinkMap MapLinks(const DevMap& devices)
{
    LinkMap map;
    // Stations wait here until every master is known, since a station's MAC may sort before its
    // master's.
    std::vector<const devInfo*> stations;
    for (const auto& [mac, device] : devices) {
        // The order of the tests matters: the link fields count only for a finished session with a
        // result. After that, a station count of 0 means a master, and an empty signal means a
        // station without a link.
        if (OutcomeOf(device) != SessionOutcome::Finish || !device.shown.hasResult)
            map.notRead.push_back(&device);
        else if (device.shown.stationCount == 0)
            map.links.push_back({&device, {}});
        else if (device.shown.signal.isEmpty())
            map.unlinked.push_back(&device);
        else
            stations.push_back(&device);
    }
    for (const devInfo* station : stations) {
        const QString& bssid = station->shown.bssid;
        const auto link = std::find_if(map.links.begin(), map.links.end(), [&bssid](const LinkMap::Link& link) {
            // Without the test for an empty BSSID, a station that has none would join the first
            // master that has none either. If two masters share a BSSID, the first in the list
            // gets all its stations.
            return !bssid.isEmpty() && bssid.compare(link.master->shown.bssid, Qt::CaseInsensitive) == 0;
        });
        if (link == map.links.end())
            map.masterNotFound.push_back(station);
        else
            link->stations.push_back(station);
    }
    return map;
}

QString LinkMapText(const LinkMap& map, UiLanguage language)
{
    QString text;
    // Headers and cells walk the same array, which keeps them aligned. Column 0 must stay its
    // first entry, as it is the one written without a tab.
    for (int column : kLinkColumns)
        text += (column == 0 ? QString() : QStringLiteral("\t")) + DeviceColumnHeader(column, language);
    text += QLatin1Char('\n');
    for (const LinkMap::Link& link : map.links) {
        text += Line(link.master->mac.Text(), link.master, language);
        text += Branches(link.stations, language);
    }
    const std::pair<int, const std::vector<const devInfo*>*> groups[] = {
        {2302, &map.unlinked}, {2303, &map.masterNotFound}, {2304, &map.notRead}};
    for (const auto& [heading, devices] : groups) {
        // An empty group gets no heading here, whereas the JSON keeps its key with an empty array.
        if (devices->empty())
            continue;
        text += Line(LoadString(heading, language), nullptr, language);
        text += Branches(*devices, language);
    }
    return text;
}

Json::Value LinkMapJson(const LinkMap& map)
{
    Json::Value json(Json::objectValue);
    // Set before the loop, so that "links" is an array even when no master was read.
    json["links"] = Json::Value(Json::arrayValue);
    for (const LinkMap::Link& link : map.links) {
        Json::Value entry;
        entry["master"] = ExportRecord(*link.master);
        entry["stations"] = Records(link.stations);
        json["links"].append(entry);
    }
    json["unlinked"] = Records(map.unlinked);
    json["masterNotFound"] = Records(map.masterNotFound);
    json["notRead"] = Records(map.notRead);
    return json;
}
