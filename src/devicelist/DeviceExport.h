#pragma once
#include "api/DevInfo.h"

#include <QByteArray>

#include <json/json.h>

#include <vector>

// One device as a record for programs: the same keys and values in every language, texts
// that are numbers as JSON numbers, what is unknown or empty as null. The radio and link
// values are those of a finished session, as the list shows them only then.
Json::Value ExportRecord(const devInfo& device);

// The devices, in the order given, as a JSON array of records (UTF-8, ends with a line
// break), or as CSV (RFC 4180: a header line of the keys, then one line per device, CRLF).
QByteArray ExportJson(const std::vector<const devInfo*>& devices);
QByteArray ExportCsv(const std::vector<const devInfo*>& devices);
