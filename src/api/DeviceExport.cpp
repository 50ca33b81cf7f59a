#include "api/DeviceExport.h"

#include "platform/DeviceText.h"
#include "platform/StringTable.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

#include <cmath>

namespace {

const char* const kStatusNames[] = {"finish", "error", "deny", "pending"};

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
        const qlonglong whole = text.toLongLong(&ok);
        return ok ? Json::Value(Json::Int64(whole)) : Text(text);
    }
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? Json::Value(value) : Text(text);
}

// The record keeps the address mode as the list shows it, in the interface's language.
Json::Value AddressMode(const QString& shown)
{
    for (UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        if (shown == LoadString(2125, language))
            return "dhcp+static";
        if (shown == LoadString(2126, language))
            return "static";
    }
    return Json::Value();
}

Json::Value PushName(PushOutcome push)
{
    switch (push) {
    case PushOutcome::None:
        break;
    case PushOutcome::Answered:
        return "answered";
    case PushOutcome::Unanswered:
        return "unanswered";
    }
    return Json::Value();
}

bool IsMaster(const devInfo& device)
{
    return device.stationCount == 0;
}

// Every key of the record, in the order of the CSV columns; `finished` tells whether the
// session that filled the radio and link values has ended well.
struct Field {
    const char* key;
    Json::Value (*value)(const devInfo& device, bool finished);
};

const Field kFields[] = {
    {"mac", [](const devInfo& d, bool) { return Text(d.macText); }},
    // Several addresses are separated by one blank.
    {"ip", [](const devInfo& d, bool) { return Text(d.ipAddress.simplified()); }},
    {"netmask", [](const devInfo& d, bool) { return Text(d.netmask.simplified()); }},
    // The device reports "model/revision".
    {"model", [](const devInfo& d, bool) { return Text(d.model.section(QLatin1Char('/'), 0, 0)); }},
    {"firmware", [](const devInfo& d, bool) { return Text(d.version); }},
    {"status", [](const devInfo& d, bool) { return Json::Value(kStatusNames[int(DeviceStatus(d))]); }},
    {"push", [](const devInfo& d, bool) { return PushName(d.push); }},
    {"addressMode", [](const devInfo& d, bool f) { return f ? AddressMode(d.addressMode) : Json::Value(); }},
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
};

QByteArray CsvCell(const Json::Value& value)
{
    if (value.isNull())
        return {};
    if (!value.isString())
        return WriteJson(value, "");
    QByteArray text = DefuseFormula(QString::fromStdString(value.asString())).toUtf8();
    if (text.contains(',') || text.contains('"') || text.contains('\r') || text.contains('\n'))
        text = '"' + text.replace('"', "\"\"") + '"';
    return text;
}

} // namespace

ExportStatus DeviceStatus(const devInfo& device)
{
    const bool ended = device.state == SessionState::Done && !device.waitingSince;
    if (!ended)
        return ExportStatus::Pending;
    if (device.aborted)
        return ExportStatus::Error;
    if (device.loginDone)
        return device.failed ? ExportStatus::Deny : ExportStatus::Finish;
    return device.failed ? ExportStatus::Error : ExportStatus::Pending;
}

Json::Value ExportRecord(const devInfo& device)
{
    const bool finished = DeviceStatus(device) == ExportStatus::Finish;
    Json::Value record(Json::objectValue);
    for (const Field& field : kFields)
        record[Json::StaticString(field.key)] = field.value(device, finished);
    return record;
}

QByteArray ExportJson(const std::vector<const devInfo*>& devices)
{
    // Written one record at a time, as the whole array would be: a flood can leave tens of
    // thousands of devices listed, and a document of all of them at once costs several times
    // the memory of the list itself, and the time of it at the end of a scan.
    if (devices.empty())
        return "[]\n";
    QByteArray text = "[";
    // About what a record with all its values takes, so that the text is not copied as it grows.
    text.reserve(qsizetype(devices.size()) * 640);
    for (const devInfo* device : devices) {
        text += text.size() == 1 ? "\n  " : ",\n  ";
        text += WriteJson(ExportRecord(*device), "  ").replace('\n', "\n  ");
    }
    return text + "\n]\n";
}

QByteArray ExportCsv(const std::vector<const devInfo*>& devices)
{
    QByteArrayList header;
    for (const Field& field : kFields)
        header << field.key;
    QByteArray csv = header.join(',') + "\r\n";
    for (const devInfo* device : devices) {
        const Json::Value record = ExportRecord(*device);
        QByteArrayList cells;
        for (const Field& field : kFields)
            cells << CsvCell(record[field.key]);
        csv += cells.join(',') + "\r\n";
    }
    return csv;
}

std::vector<const devInfo*> ListedDevices(const DeviceRowModel& rows, const DevMap& devMap)
{
    std::vector<const devInfo*> devices;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const std::optional<MacAddress> mac = MacAddress::Parse(rows.data(rows.index(row, 0)).toString());
        const auto found = mac ? devMap.find(*mac) : devMap.end();
        if (found != devMap.end())
            devices.push_back(&found->second);
    }
    return devices;
}

QString RowsText(const QAbstractItemModel& model, const QList<int>& rows, RowsFor reader)
{
    // A tab or line break inside a cell (an SSID may hold any byte) would shift the columns.
    static const QRegularExpression separators(QStringLiteral("[\\t\\r\\n]"));
    const auto shown = [reader](const QString& cell) {
        if (reader == RowsFor::Terminal)
            return EscapeForTerminal(cell);
        return DefuseFormula(cell).replace(separators, QStringLiteral(" "));
    };
    const auto line = [&](auto cell) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << shown(cell(column).toString());
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString text = line([&](int column) { return model.headerData(column, Qt::Horizontal); });
    for (int row : rows)
        text += line([&](int column) { return model.data(model.index(row, column)); });
    return text;
}
