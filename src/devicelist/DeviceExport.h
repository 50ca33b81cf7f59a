#pragma once
#include "api/DeviceSessions.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QStringList>

#include <json/json.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

// How a session ended, as the records name it: "finish", "error", "deny", "pending".
const char* StatusName(SessionOutcome outcome);

// One device as a record for programs: the same keys and values in every language, texts
// that are numbers as JSON numbers, what is unknown or empty as null. The radio and link
// values are those of a finished session, as the list shows them only then.
Json::Value ExportRecord(const devInfo& device);
// The record's keys, in the order of the CSV columns.
QStringList ExportFieldNames();

// The devices, in the order given, as a JSON array of records (UTF-8, ends with a line
// break), or as CSV (RFC 4180: a header line of the keys, then one line per device, CRLF).
QByteArray ExportJson(const std::vector<const devInfo*>& devices);
QByteArray ExportCsv(const std::vector<const devInfo*>& devices);

enum class ExportFormat { Json, Csv };

// Which columns a CSV has, as indexes into ExportFieldNames() in the order wanted (none: every
// one), and whether a line of their names comes first.
struct CsvLayout {
    std::vector<size_t> fields;
    bool header = true;
};

// The export of a scan's whole list, made as the scan goes: a device's part is written again
// only after the sessions told of a change to it, so that a list of tens of thousands after a
// flood is joined at the end of the scan from parts already made, not written while its
// time-out is already up. WriteTo() writes what ExportJson or ExportCsv gives for every device, in
// the order of their MACs; of scans on several adapters, a device heard on more than one
// comes once for each, in the order of the scans given.
class ListExport {
public:
    ListExport(const DeviceSessions& sessions, ExportFormat format);
    ListExport(const std::vector<const DeviceSessions*>& scans, ExportFormat format, CsvLayout layout = {});

    // Writes the parts of the devices that changed since the last time.
    void Refresh();
    // Writes the list a device's part at a time, never whole: 30,000 devices whose texts are
    // all at their bound make over 100 MB of it.
    void WriteTo(QIODevice& device);

private:
    // A device of one of the scans.
    using Key = std::pair<MacAddress, size_t>;

    const std::vector<const DeviceSessions*> scans;
    const ExportFormat format;
    const CsvLayout layout;
    std::map<Key, QByteArray> pieces;
    std::set<Key> stale;
    // Ends the connections to the sessions with the export.
    QObject context;
};
