/*
 * Turns device records into JSON or CSV through one table of fields, kFields, so that both formats
 * carry the same keys and values. ExportRecord runs the table over one device, PieceOf renders
 * that record as text, and PutWhole joins the pieces with the brackets or the header line around
 * them. ExportJson and ExportCsv do this in one go for a given list. ListExport keeps the pieces
 * by MAC and scan instead: the sessions' signals mark keys as stale, Refresh makes those pieces
 * anew, and WriteTo refreshes before it writes.
 */
#include "devicelist/DeviceExport.h"

#include "platform/DeviceText.h"

#include <QByteArrayList>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// An empty text becomes null, which JSON shows as null and CsvCell as an empty cell.
Json::Value Text(const QString& text)
{
    return text.isEmpty() ? Json::Value() : Json::Value(text.toStdString());
}

// Devices send their numbers as texts; a text written the way a JSON number is ("149",
// "-61", "17.5") becomes that number, anything else ("20/40") stays a text.
Json::Value Number(const QString& text)
{
    if (!IsNumberText(text))
        return Text(text);
    bool ok = false;
    if (!text.contains(QLatin1Char('.'))) {
        // A whole number beyond 64 bits fails here and stays a text with all its digits, as
        // "99999999999999999999" does, rather than being rounded as a double.
        const qlonglong whole = text.toLongLong(&ok);
        return ok ? Json::Value(Json::Int64(whole)) : Text(text);
    }
    const double value = text.toDouble(&ok);
    // JSON has no way to write an infinity, so a value outside a double's range stays a text too.
    return ok && std::isfinite(value) ? Json::Value(value) : Text(text);
}

Json::Value AddressModeName(AddressMode mode)
{
    switch (mode) {
    case AddressMode::Unknown:
        break;
    case AddressMode::DhcpStatic:
        return "dhcp+static";
    case AddressMode::Static:
        return "static";
    }
    return Json::Value();
}

// No push at all gives null, which keeps it apart from a push that got no answer ("unanswered").
Json::Value PushName(PushOutcome push)
{
    switch (push) {
    case PushOutcome::None:
        break;
    case PushOutcome::Answered:
        return "answered";
    case PushOutcome::Unanswered:
        return "unanswered";
    case PushOutcome::Applied:
        return "applied";
    case PushOutcome::NotApplied:
        return "not applied";
    case PushOutcome::Unconfirmed:
        return "unconfirmed";
    case PushOutcome::Gone:
        return "gone";
    }
    return Json::Value();
}

// The field a read-back found otherwise than pushed; none unless the push was not applied.
const PushMismatch* Mismatch(const devInfo& device)
{
    // The pointer leads into `device` itself, so it is good only as long as that record is there
    // and unchanged.
    return device.push == PushOutcome::NotApplied && device.proof.mismatch ? &*device.proof.mismatch : nullptr;
}

// This splits the link values: "stations" is filled for a master and "signal" for any other
// device, so one of the two is null in each record.
bool IsMaster(const devInfo& device)
{
    return device.stationCount == 0;
}

// Every key of the record, in the order of the CSV columns; `finished` tells whether the
// session that filled the radio and link values has ended well.
struct Field {
    // Must be a literal or live as long: ExportRecord hands it to JsonCpp as a StaticString, which
    // keeps the pointer and does not copy the text.
    const char* key;
    // A plain function pointer, so the lambdas in the table can capture nothing; all they need
    // comes in as arguments.
    Json::Value (*value)(const devInfo& device, bool finished);
};

// A field's position here is the index that CsvLayout::fields uses: 0 is mac, 5 is status, so a
// layout of {5, 0} gives the columns status,mac. A field put in between would shift the indexes of
// those after it.
const Field kFields[] = {
    {"mac", [](const devInfo& d, bool) { return Text(d.mac.Text()); }},
    // Several addresses are separated by one blank.
    {"ip", [](const devInfo& d, bool) { return Text(d.ipAddress.simplified()); }},
    {"netmask", [](const devInfo& d, bool) { return Text(d.netmask.simplified()); }},
    // The device reports "model/revision".
    {"model", [](const devInfo& d, bool) { return Text(d.model.section(QLatin1Char('/'), 0, 0)); }},
    {"firmware", [](const devInfo& d, bool) { return Text(d.version); }},
    {"status", [](const devInfo& d, bool) { return Json::Value(StatusName(OutcomeOf(d))); }},
    {"push", [](const devInfo& d, bool) { return PushName(d.push); }},
    {"addressMode", [](const devInfo& d, bool f) { return f ? AddressModeName(d.addressMode) : Json::Value(); }},
    {"role",
     [](const devInfo& d, bool f) { return f ? Json::Value(IsMaster(d) ? "master" : "station") : Json::Value(); }},
    {"txPower", [](const devInfo& d, bool f) { return f ? Number(d.power) : Json::Value(); }},
    {"channel", [](const devInfo& d, bool f) { return f ? Number(d.channel) : Json::Value(); }},
    {"frequency", [](const devInfo& d, bool f) { return f ? Number(d.frequency) : Json::Value(); }},
    {"width", [](const devInfo& d, bool f) { return f ? Number(d.width) : Json::Value(); }},
    {"stations", [](const devInfo& d, bool f) { return f && IsMaster(d) ? Json::Value(d.users) : Json::Value(); }},
    {"signal", [](const devInfo& d, bool f) { return f && !IsMaster(d) ? Number(d.signal) : Json::Value(); }},
    {"ssid", [](const devInfo& d, bool f) { return f ? Text(d.ssid) : Json::Value(); }},
    {"bssid", [](const devInfo& d, bool f) { return f ? Text(d.bssid) : Json::Value(); }},
    // Last, so that the columns of lists saved before them stay where they were.
    {"adapter", [](const devInfo& d, bool) { return Text(d.adapter); }},
    {"pushField",
     [](const devInfo& d, bool) { return Mismatch(d) ? Json::Value(FieldName(Mismatch(d)->field)) : Json::Value(); }},
    {"pushSent", [](const devInfo& d, bool) { return Mismatch(d) ? Text(Mismatch(d)->pushed) : Json::Value(); }},
    {"pushRead", [](const devInfo& d, bool) { return Mismatch(d) ? Text(Mismatch(d)->read) : Json::Value(); }},
};

QByteArray CsvCell(const Json::Value& value)
{
    if (value.isNull())
        return {};
    // Numbers go out before DefuseFormula is reached, so a signal of -61 stays a bare -61.
    if (!value.isString())
        return WriteJson(value, "");
    // Done before the test for quoting, so that the cell is quoted by what it finally holds.
    QByteArray text = DefuseFormula(QString::fromStdString(value.asString())).toUtf8();
    // Inner quotes are doubled before the outer ones are added: a"b,c becomes "a""b,c".
    if (text.contains(',') || text.contains('"') || text.contains('\r') || text.contains('\n'))
        text = '"' + text.replace('"', "\"\"") + '"';
    return text;
}

// The fields of a CSV's columns, in their order.
std::vector<const Field*> Columns(const CsvLayout& layout)
{
    std::vector<const Field*> columns;
    // Each index must be below the number of names in ExportFieldNames(). An index given twice
    // gives its column twice.
    for (const size_t field : layout.fields)
        columns.push_back(&kFields[field]);
    if (layout.fields.empty()) {
        for (const Field& field : kFields)
            columns.push_back(&field);
    }
    return columns;
}

// The list from its devices' parts, in their order, handed to `put` a part at a time, so that
// a list of tens of thousands need not be whole in memory on its way out.
void PutWhole(ExportFormat format, const std::vector<QByteArray>& pieces, const CsvLayout& layout,
              const std::function<void(QByteArrayView)>& put)
{
    if (format == ExportFormat::Csv) {
        QByteArrayList header;
        for (const Field* field : Columns(layout))
            header << field->key;
        // The header does not depend on the devices: an empty list still gets its line of names.
        if (layout.header)
            put(header.join(',') + "\r\n");
        // Each CSV piece already ends with its own CRLF, so nothing goes between them.
        for (const QByteArray& line : pieces)
            put(line);
        return;
    }
    // Without this, an empty list would come out as brackets with a blank line between them.
    if (pieces.empty()) {
        put("[]\n");
        return;
    }
    put("[");
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The comma goes ahead of every record but the first, so none is left over before the
        // closing bracket.
        put(i == 0 ? "\n  " : ",\n  ");
        put(pieces[i]);
    }
    put("\n]\n");
}

QByteArray Whole(ExportFormat format, const std::vector<QByteArray>& pieces, const CsvLayout& layout = {})
{
    // An estimate to spare reallocations: 4 bytes a piece for the separator ",\n  " and 64 for
    // what stands around them. If a header is longer, the text just grows.
    qsizetype size = 64;
    for (const QByteArray& piece : pieces)
        size += piece.size() + 4;
    QByteArray text;
    text.reserve(size);
    PutWhole(format, pieces, layout, [&text](QByteArrayView part) { text += part; });
    return text;
}

} // namespace

const char* StatusName(SessionOutcome outcome)
{
    switch (outcome) {
    case SessionOutcome::Finish:
        return "finish";
    case SessionOutcome::Error:
        return "error";
    case SessionOutcome::Deny:
        return "deny";
    case SessionOutcome::Pending:
        break;
    }
    // Pending leaves the switch to end here, as would a value outside the enumeration.
    return "pending";
}

QStringList ExportFieldNames()
{
    QStringList names;
    for (const Field& field : kFields)
        names << QLatin1String(field.key);
    return names;
}

Json::Value ExportRecord(const devInfo& device)
{
    const bool finished = OutcomeOf(device) == SessionOutcome::Finish;
    // Every key is set, with null where there is no value. JsonCpp keeps an object's members
    // sorted by key, so the CSV takes its column order from Columns(), not from the record.
    Json::Value record(Json::objectValue);
    for (const Field& field : kFields)
        record[Json::StaticString(field.key)] = field.value(device, finished);
    return record;
}

namespace {

// One device's part of the list: its JSON record, indented as an element of the array, or
// its CSV line.
QByteArray PieceOf(ExportFormat format, const devInfo& device, const CsvLayout& layout = {})
{
    const Json::Value record = ExportRecord(device);
    // JSON escapes line breaks inside texts, so the ones replaced here are those of the layout.
    // The first line gets its indent from PutWhole.
    if (format == ExportFormat::Json)
        return WriteJson(record, "  ").replace('\n', "\n  ");
    QByteArrayList cells;
    for (const Field* field : Columns(layout))
        cells << CsvCell(record[field->key]);
    return cells.join(',') + "\r\n";
}

} // namespace

QByteArray ExportJson(const std::vector<const devInfo*>& devices)
{
    std::vector<QByteArray> records;
    records.reserve(devices.size());
    for (const devInfo* device : devices)
        records.push_back(PieceOf(ExportFormat::Json, *device));
    return Whole(ExportFormat::Json, records);
}

QByteArray ExportCsv(const std::vector<const devInfo*>& devices)
{
    std::vector<QByteArray> lines;
    lines.reserve(devices.size());
    for (const devInfo* device : devices)
        lines.push_back(PieceOf(ExportFormat::Csv, *device));
    return Whole(ExportFormat::Csv, lines);
}

ListExport::ListExport(const DeviceSessions& sessions, ExportFormat format)
    : ListExport(std::vector<const DeviceSessions*>{&sessions}, format)
{
}

ListExport::ListExport(const std::vector<const DeviceSessions*>& scans, ExportFormat format, CsvLayout layout)
    : scans(scans)
    , format(format)
    , layout(std::move(layout))
{
    // The scan's index is part of the key, so a MAC heard by scans 0 and 1 has two pieces, which
    // the map keeps side by side in that order.
    for (size_t scan = 0; scan < scans.size(); ++scan) {
        const DeviceSessions& sessions = *scans[scan];
        QObject::connect(&sessions, &DeviceSessions::DeviceAdded, &context, [this, scan](const MacAddress& mac) {
            stale.insert({mac, scan});
        });
        QObject::connect(&sessions, &DeviceSessions::DeviceChanged, &context, [this, scan](const MacAddress& mac) {
            stale.insert({mac, scan});
        });
        // The piece has to go here: Refresh passes over a device it cannot find and would leave
        // its old piece to be written.
        QObject::connect(&sessions, &DeviceSessions::DeviceRemoved, &context, [this, scan](const MacAddress& mac) {
            stale.erase({mac, scan});
            pieces.erase({mac, scan});
        });
        // Only this scan's entries go; those of the other scans stay.
        QObject::connect(&sessions, &DeviceSessions::Cleared, &context, [this, scan] {
            std::erase_if(stale, [scan](const Key& key) { return key.second == scan; });
            std::erase_if(pieces, [scan](const auto& piece) { return piece.first.second == scan; });
        });
        // Devices listed before the connections were made sent this export no signal, so they are
        // marked by hand.
        for (const auto& [mac, device] : sessions.Devices())
            stale.insert({mac, scan});
    }
}

void ListExport::Refresh()
{
    // A device that changed many times since the last call is in the set once, so it is rendered
    // once, from its present record.
    for (const Key& key : stale) {
        if (const devInfo* device = scans[key.second]->Find(key.first))
            pieces[key] = PieceOf(format, *device, layout);
    }
    stale.clear();
}

void ListExport::WriteTo(QIODevice& device)
{
    // Picks up changes that came after the last Refresh(), so callers need not call it first.
    Refresh();
    // Copies of a QByteArray share their data, so this list costs little beside the pieces
    // themselves.
    std::vector<QByteArray> inOrder;
    inOrder.reserve(pieces.size());
    for (const auto& [key, piece] : pieces)
        inOrder.push_back(piece);
    PutWhole(format, inOrder, layout, [&device](QByteArrayView part) { device.write(part.data(), part.size()); });
}
