/*
 * Words log lines for display: fixed texts for the bootloader exchange, string-table texts for the
 * rest, and one summary of skipped answers and removed lines.
 */
#include "recovery/LogLineText.h"

#include "recovery/RecoveryService.h"

QString LogLineText(const LogLine& line, UiLanguage language)
{
    const QString& value = line.value;
    switch (line.id) {
    case LogLine::Malformed:
        return QStringLiteral("收到错误格式报文");
    case LogLine::DeviceFound:
        return QStringLiteral("发现设备：") + value;
    case LogLine::PasswordNeeded:
        return QStringLiteral("需要正确密码的设备：") + value;
    case LogLine::SendFailed:
        return QStringLiteral("Socket failed to send: ") + value;
    case LogLine::Parameters:
        return value;
    case LogLine::WebServiceOpen:
        return QStringLiteral("设备WEB服务已打开，设备IP地址：") + value;
    // A text without "%s" comes out as it stands, so a line such as {2057, {}} needs no value.
    default:
        return LoadString(line.id, language).replace(QLatin1String("%s"), value);
    }
}

QString SkippedLine(qint64 repeated, qint64 overRate, qint64 removedLines, UiLanguage language)
{
    // The order of the arg() calls decides which number lands in which marker.
    return LoadString(2290, language)
        .arg(repeated)
        .arg(overRate)
        .arg(RecoveryService::kCommandsPerSecond)
        .arg(removedLines);
}
