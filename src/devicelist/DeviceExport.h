#pragma once
#include "api/DeviceSessions.h"

#include <QByteArray>
#include <QObject>

#include <json/json.h>

#include <map>
#include <set>
#include <vector>

// One device as a record for programs: the same keys and values in every language, texts
// that are numbers as JSON numbers, what is unknown or empty as null. The radio and link
// values are those of a finished session, as the list shows them only then.
Json::Value ExportRecord(const devInfo& device);

// The devices, in the order given, as a JSON array of records (UTF-8, ends with a line
// break), or as CSV (RFC 4180: a header line of the keys, then one line per device, CRLF).
QByteArray ExportJson(const std::vector<const devInfo*>& devices);
QByteArray ExportCsv(const std::vector<const devInfo*>& devices);

enum class ExportFormat { Json, Csv };

// The export of a scan's whole list, made as the scan goes: a device's part is written again
// only after the sessions told of a change to it, so that a list of tens of thousands after a
// flood is joined at the end of the scan from parts already made, not written while its
// time-out is already up. Text() is what ExportJson or ExportCsv gives for every device, in
// the order of their MACs.
class ListExport {
public:
    ListExport(const DeviceSessions& sessions, ExportFormat format);

    // Writes the parts of the devices that changed since the last time.
    void Refresh();
    QByteArray Text();

private:
    const DeviceSessions& sessions;
    const ExportFormat format;
    std::map<MacAddress, QByteArray> pieces;
    std::set<MacAddress> stale;
    // Ends the connections to the sessions with the export.
    QObject context;
};
