#pragma once
#include "api/DevInfo.h"
#include "api/DeviceRowModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <json/json.h>

#include <vector>

class QAbstractItemModel;

// Where a device's session stands, in words that do not depend on the language: the list's
// Finish, Error and Deny once the session has ended, Pending while it runs (or never ended).
enum class ExportStatus { Finish, Error, Deny, Pending };
ExportStatus DeviceStatus(const devInfo& device);

// One device as a record for programs: the same keys and values in every language, texts
// that are numbers as JSON numbers, what is unknown or empty as null. The radio and link
// values are those of a finished session, as the list shows them only then.
Json::Value ExportRecord(const devInfo& device);

// The devices, in the order given, as a JSON array of records (UTF-8, ends with a line
// break), or as CSV (RFC 4180: a header line of the keys, then one line per device, CRLF).
QByteArray ExportJson(const std::vector<const devInfo*>& devices);
QByteArray ExportCsv(const std::vector<const devInfo*>& devices);

// The records behind the list's rows, top row first.
std::vector<const devInfo*> ListedDevices(const DeviceRowModel& rows, const DevMap& devMap);

// The given rows as the list shows them: the column headers, then one line per row, cells
// separated by tabs. For the clipboard, which a spreadsheet reads, formulas are defused; for
// a terminal, control characters are escaped.
enum class RowsFor { Clipboard, Terminal };
QString RowsText(const QAbstractItemModel& model, const QList<int>& rows, RowsFor reader);
