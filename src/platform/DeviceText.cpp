#include "platform/DeviceText.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

bool IsControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

bool IsBidiControl(char16_t unit)
{
    return (unit >= 0x202a && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
}

} // namespace

QString EscapeForTerminal(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit < 0x20 || unit == 0x7f)
            shown += QStringLiteral("\\x%1").arg(unsigned(unit), 2, 16, QLatin1Char('0'));
        else if (IsControl(unit) || IsBidiControl(unit))
            shown += QStringLiteral("\\u{%1}").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

QByteArray WriteJson(const Json::Value& value, const char* indentation)
{
    // A writer is costly to make and an export writes one record at a time, tens of
    // thousands after a flood, while the scan's time-out is already up.
    thread_local std::map<std::string, std::unique_ptr<Json::StreamWriter>> writers;
    std::unique_ptr<Json::StreamWriter>& writer = writers[indentation];
    if (!writer) {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = indentation;
        builder["emitUTF8"] = true;
        // Enough digits for any decimal a device sends, few enough that 0.1 stays 0.1.
        builder["precision"] = 15;
        writer.reset(builder.newStreamWriter());
    }
    std::ostringstream stream;
    writer->write(value, &stream);
    const std::string bytes = std::move(stream).str();
    // jsoncpp escapes C0 itself but writes DEL, C1 and the bidirectional controls as they
    // are. Outside strings its text is ASCII without them, so every one found is in a string;
    // a text of ASCII alone holds none but DEL.
    if (std::none_of(bytes.begin(), bytes.end(), [](char byte) { return quint8(byte) >= 0x7f; }))
        return QByteArray::fromStdString(bytes);
    const QString written = QString::fromStdString(bytes);
    QString escaped;
    escaped.reserve(written.size());
    for (const QChar character : written) {
        const char16_t unit = character.unicode();
        if (unit >= 0x7f && (IsControl(unit) || IsBidiControl(unit)))
            escaped += QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
        else
            escaped += character;
    }
    return escaped.toUtf8();
}

bool IsNumberText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

QString DefuseFormula(const QString& cell)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (cell.isEmpty() || !starts.contains(cell.front()) || IsNumberText(cell))
        return cell;
    return QLatin1Char('\'') + cell;
}
