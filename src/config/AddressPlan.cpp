#include "config/AddressPlan.h"

#include "config/ManagementServer.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace {

const QString kBlankAddress = QStringLiteral("0.0.0.0");
const std::array<QString, 7> kColumns = {QStringLiteral("mac"),     QStringLiteral("ip"),  QStringLiteral("netmask"),
                                         QStringLiteral("gateway"), QStringLiteral("dns"), QStringLiteral("remote"),
                                         QStringLiteral("server")};
const std::array<QString, 3> kRequired = {QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("netmask")};

// A record of the file and the line it begins on.
struct Record {
    int line = 0;
    QStringList fields;
};

bool Blank(const Record& record)
{
    return record.fields.size() == 1 && record.fields.constFirst().isEmpty();
}

// RFC 4180: fields separated by commas, records by CRLF or LF; a quoted field may hold
// commas, line breaks and doubled quotes. None, with the line at fault, for a quote out of
// place or one never closed.
std::optional<std::vector<Record>> SplitRecords(const QString& text, int* faultLine)
{
    std::vector<Record> records;
    int line = 1;
    Record record{1, {QString()}};
    bool quoted = false;
    int quoteLine = 0;
    bool closed = false; // the field's closing quote was seen: only a separator may follow
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool lineEnd = c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                record.fields.last() += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
                closed = true;
            } else {
                line += c == u'\n' ? 1 : 0;
                record.fields.last() += c;
            }
        } else if (c == u',') {
            record.fields << QString();
            closed = false;
        } else if (lineEnd) {
            i += c == u'\r' ? 1 : 0;
            records.push_back(record);
            record = {++line, {QString()}};
            closed = false;
        } else if (c == u'"' && record.fields.constLast().isEmpty() && !closed) {
            quoted = true;
            quoteLine = line;
        } else if (closed || c == u'"') {
            *faultLine = line;
            return std::nullopt;
        } else {
            record.fields.last() += c;
        }
    }
    if (quoted) {
        *faultLine = quoteLine;
        return std::nullopt;
    }
    records.push_back(record);
    return records;
}

// The line of the first byte that is not UTF-8, or 0. A line feed is never part of a longer
// sequence, so each line can be checked alone.
int FirstNonUtf8Line(const QByteArray& bytes)
{
    int line = 1;
    for (qsizetype start = 0; start <= bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // A byte-order mark is kept as the character it is: the file's own was taken off
        // before, and one at the start of a later line is no fault of the encoding.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        [[maybe_unused]] const QString decoded = decoder.decode(QByteArrayView(bytes).sliced(start, end - start));
        if (decoder.hasError())
            return line;
        start = end + 1;
    }
    return 0;
}

// A netmask's ones all come before its zeros.
bool ContiguousNetmask(const QString& address)
{
    const quint32 hostBits = ~QHostAddress(address).toIPv4Address();
    return (hostBits & (hostBits + 1)) == 0;
}

} // namespace

AddressPlan ReadAddressPlan(const QByteArray& csv)
{
    AddressPlan plan;
    const auto refuse = [&plan](PlanFault fault, int line, const QString& value = {}) {
        plan.devices.clear();
        plan.fault = fault;
        plan.line = line;
        plan.value = value;
        return plan;
    };
    // A byte order mark, as spreadsheets write one, is no part of the header.
    const QByteArray content = csv.startsWith("\xef\xbb\xbf") ? csv.mid(3) : csv;
    if (const int line = FirstNonUtf8Line(content))
        return refuse(PlanFault::NotUtf8, line);
    const QString text = QString::fromUtf8(content);
    int faultLine = 0;
    const std::optional<std::vector<Record>> records = SplitRecords(text, &faultLine);
    if (!records)
        return refuse(PlanFault::BadQuoting, faultLine);

    const Record& header = records->front();
    std::map<QString, qsizetype> columnOf;
    for (qsizetype index = 0; index < header.fields.size() && !Blank(header); ++index) {
        const QString name = header.fields[index].trimmed();
        if (std::find(kColumns.begin(), kColumns.end(), name) == kColumns.end())
            return refuse(PlanFault::UnknownColumn, header.line, name);
        if (!columnOf.emplace(name, index).second)
            return refuse(PlanFault::RepeatedColumn, header.line, name);
    }
    for (const QString& required : kRequired) {
        if (!columnOf.count(required))
            return refuse(PlanFault::MissingColumn, header.line, required);
    }

    std::map<MacAddress, int> macLines;
    std::map<QString, int> ipLines;
    for (size_t index = 1; index < records->size(); ++index) {
        const Record& record = (*records)[index];
        if (Blank(record))
            continue;
        if (record.fields.size() != header.fields.size()) {
            refuse(PlanFault::FieldCount, record.line);
            plan.count = int(record.fields.size());
            plan.expected = int(header.fields.size());
            return plan;
        }
        const auto field = [&](const QString& name) {
            const auto column = columnOf.find(name);
            return column == columnOf.end() ? QString() : record.fields[column->second].trimmed();
        };
        for (const QString& required : kRequired) {
            if (field(required).isEmpty())
                return refuse(PlanFault::MissingField, record.line, required);
        }
        const std::optional<MacAddress> mac = MacAddress::Parse(field(QStringLiteral("mac")));
        if (!mac)
            return refuse(PlanFault::BadMac, record.line, field(QStringLiteral("mac")));
        PlannedDevice device{*mac, {}};
        NetworkSettings& settings = device.settings;
        const std::pair<QString, QString*> addresses[] = {{QStringLiteral("ip"), &settings.ip},
                                                          {QStringLiteral("netmask"), &settings.netmask},
                                                          {QStringLiteral("gateway"), &settings.gateway},
                                                          {QStringLiteral("dns"), &settings.dns}};
        for (const auto& [name, value] : addresses) {
            const QString given = field(name);
            // An empty optional field is the dialog's blank address control.
            const std::optional<QString> address = given.isEmpty() ? kBlankAddress : DottedAddress(given);
            if (!address)
                return refuse(PlanFault::BadAddress, record.line, given);
            *value = *address;
        }
        if (!ContiguousNetmask(settings.netmask))
            return refuse(PlanFault::BadNetmask, record.line, settings.netmask);
        const QString remote = field(QStringLiteral("remote"));
        if (!remote.isEmpty() && remote != QLatin1String("enable") && remote != QLatin1String("disable"))
            return refuse(PlanFault::BadRemote, record.line, remote);
        settings.setManagement = !remote.isEmpty();
        settings.remoteEnabled = remote == QLatin1String("enable");
        const QString server = field(QStringLiteral("server"));
        if (!server.isEmpty()) {
            const std::optional<QString> address = ManagementServer(server);
            if (!address)
                return refuse(PlanFault::BadServer, record.line, server);
            if (!settings.remoteEnabled)
                return refuse(PlanFault::ServerWithoutRemote, record.line);
            settings.server = *address;
        }
        if (const auto [seen, added] = macLines.emplace(device.mac, record.line); !added) {
            refuse(PlanFault::RepeatedMac, record.line, device.mac.Text());
            plan.firstLine = seen->second;
            return plan;
        }
        if (const auto [seen, added] = ipLines.emplace(settings.ip, record.line); !added) {
            refuse(PlanFault::RepeatedAddress, record.line, settings.ip);
            plan.firstLine = seen->second;
            return plan;
        }
        plan.devices.push_back(device);
    }
    if (plan.devices.empty())
        return refuse(PlanFault::NoDevices, header.line);
    return plan;
}

std::optional<QString> DottedAddress(QStringView text)
{
    QHostAddress address;
    if (text.count(u'.') != 3 || !address.setAddress(text.toString())
        || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address.toString();
}
