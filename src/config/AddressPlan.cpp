#include "config/AddressPlan.h"

#include "config/ManagementServer.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>

namespace {

const std::array<QString, 7> kColumns = {QStringLiteral("mac"),     QStringLiteral("ip"),  QStringLiteral("netmask"),
                                         QStringLiteral("gateway"), QStringLiteral("dns"), QStringLiteral("remote"),
                                         QStringLiteral("server")};
const std::array<QString, 3> kRequired = {QStringLiteral("mac"), QStringLiteral("ip"), QStringLiteral("netmask")};

// A record of the file: the line it begins on, its first fields, and how many it has.
struct Record {
    int line = 0;
    QStringList fields;
    qsizetype count = 1;
};

bool Blank(const Record& record)
{
    return record.count == 1 && record.fields.constFirst().isEmpty();
}

// RFC 4180, one record at a time: fields separated by commas, records by CRLF or LF; a quoted
// field may hold commas, line breaks and doubled quotes. Each record keeps as many fields as
// asked and counts the rest, so that a line of commas or a file of blank lines costs no more
// memory than a record.
class RecordReader {
public:
    explicit RecordReader(QStringView text)
        : text(text)
    {
    }

    // Reads the next record into `record`, whose room is used again, so that blank lines cost
    // nothing; false at the end of the text and at a quote out of place or never closed (then
    // FaultLine() is its line).
    bool Next(Record& record, qsizetype keep)
    {
        if (finished)
            return false;
        record.line = line;
        record.count = 1;
        record.fields.resize(1);
        record.fields.first().clear();
        qsizetype fieldLength = 0;
        bool quoted = false;
        int quoteLine = 0;
        bool closed = false; // the field's closing quote was seen: only a separator may follow
        const auto append = [&](QChar c) {
            if (record.count <= keep)
                record.fields.last() += c;
            ++fieldLength;
        };
        for (; position < text.size(); ++position) {
            const QChar c = text[position];
            const bool lineEnd =
                c == u'\n' || (c == u'\r' && position + 1 < text.size() && text[position + 1] == u'\n');
            if (quoted) {
                if (c == u'"' && position + 1 < text.size() && text[position + 1] == u'"') {
                    append(c);
                    ++position;
                } else if (c == u'"') {
                    quoted = false;
                    closed = true;
                } else {
                    line += c == u'\n' ? 1 : 0;
                    append(c);
                }
            } else if (c == u',') {
                if (++record.count <= keep)
                    record.fields << QString();
                fieldLength = 0;
                closed = false;
            } else if (lineEnd) {
                position += c == u'\r' ? 2 : 1;
                ++line;
                return true;
            } else if (c == u'"' && fieldLength == 0 && !closed) {
                quoted = true;
                quoteLine = line;
            } else if (closed || c == u'"') {
                return Fault(line);
            } else {
                append(c);
            }
        }
        finished = true;
        return quoted ? Fault(quoteLine) : true;
    }

    int FaultLine() const { return faultLine; }

private:
    bool Fault(int at)
    {
        finished = true;
        faultLine = at;
        return false;
    }

    QStringView text;
    qsizetype position = 0;
    int line = 1;
    bool finished = false;
    int faultLine = 0;
};

// The bytes as text, or none with the line of the first byte that is not UTF-8. A byte-order
// mark is kept as the character it is: the file's own was taken off before, and one at the
// start of a later line is no fault of the encoding.
std::optional<QString> DecodeUtf8(const QByteArray& bytes, int* faultLine)
{
    const auto flags = QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless;
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    // A line feed is never part of a longer sequence, so each line can be checked alone, into
    // one buffer: a fault after millions of short lines costs no allocation per line.
    QStringDecoder lines(QStringDecoder::Utf8, flags);
    QString buffer(lines.requiredSpace(bytes.size()), Qt::Uninitialized);
    int line = 1;
    for (qsizetype start = 0; start <= bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        lines.appendToBuffer(buffer.data(), QByteArrayView(bytes).sliced(start, end - start));
        if (lines.hasError()) {
            *faultLine = line;
            return std::nullopt;
        }
        start = end + 1;
    }
    *faultLine = 1;
    return std::nullopt;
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
    // Refused before anything is read: what is larger is no address plan, and reading it
    // would take memory in proportion.
    if (csv.size() > kMaxPlanBytes)
        return refuse(PlanFault::TooLarge, 0);
    // A byte order mark, as spreadsheets write one, is no part of the header.
    const QByteArray content = csv.startsWith("\xef\xbb\xbf") ? csv.mid(3) : csv;
    int faultLine = 0;
    const std::optional<QString> text = DecodeUtf8(content, &faultLine);
    if (!text)
        return refuse(PlanFault::NotUtf8, faultLine);
    RecordReader reader(*text);

    // The header first: a line with more fields than there are columns names one twice or
    // one unknown among the first of them, so no more are kept.
    Record header;
    if (!reader.Next(header, qsizetype(kColumns.size()) + 1))
        return refuse(PlanFault::BadQuoting, reader.FaultLine());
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
    Record record;
    while (reader.Next(record, header.count)) {
        if (Blank(record))
            continue;
        if (record.count != header.count) {
            refuse(PlanFault::FieldCount, record.line);
            plan.count = int(std::min<qsizetype>(record.count, std::numeric_limits<int>::max()));
            plan.expected = int(header.count);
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
    if (reader.FaultLine())
        return refuse(PlanFault::BadQuoting, reader.FaultLine());
    if (plan.devices.empty())
        return refuse(PlanFault::NoDevices, header.line);
    return plan;
}

std::optional<QString> DottedAddress(QStringView text)
{
    // Read here, not by the system's or the network library's parser: those take a leading
    // zero for octal and 0x for hex, and a spreadsheet's 192.168.001.010 would be 192.168.1.8.
    QStringList octets;
    for (const QStringView part : text.split(u'.')) {
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
            if (value > 255)
                return std::nullopt;
        }
        if (part.isEmpty())
            return std::nullopt;
        octets << QString::number(value);
    }
    if (octets.size() != 4)
        return std::nullopt;
    return octets.join(u'.');
}
