#pragma once
#include "api/DevInfo.h"
#include "platform/StringTable.h"

#include <QString>

#include <json/json.h>

#include <vector>

// Who is linked to whom on the segment, from the records as the list shows them: a station
// belongs to the master whose BSSID equals its own, ignoring case. Each group in MAC order.
struct LinkMap {
    struct Link {
        const devInfo* master = nullptr;
        std::vector<const devInfo*> stations;
    };
    std::vector<Link> links;                    // every master read, with its stations
    std::vector<const devInfo*> unlinked;       // stations the list shows without a link
    std::vector<const devInfo*> masterNotFound; // linked to a master that is not among the devices
    std::vector<const devInfo*> notRead;        // sessions that ended in error or deny, or still run
};

LinkMap MapLinks(const DevMap& devices);

// The map as a tree for people, as lsblk draws one: the column headers, each master with its
// stations below it, then one heading for each other group with its devices below it. Cells
// are separated by tabs; what devices sent is escaped for a terminal.
QString LinkMapText(const LinkMap& map, UiLanguage language);
// The map for programs: "links" (each a "master" record and its "stations"), "unlinked",
// "masterNotFound" and "notRead", each device as the export's record.
Json::Value LinkMapJson(const LinkMap& map);
