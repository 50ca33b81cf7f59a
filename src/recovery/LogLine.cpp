/*
 * Turns a log line's id and value into the text shown: ids of the bootloader exchange get a fixed
 * wording with the value appended, any other id is looked up in the string table.
 */
#include "recovery/LogLine.h"

#include "recovery/RecoveryService.h"

QString LogLine::Text(UiLanguage language) const
{
    switch (id) {
    case Malformed:
        return QStringLiteral("收到错误格式报文");
    case DeviceFound:
        return QStringLiteral("发现设备：") + value;
    case PasswordNeeded:
        return QStringLiteral("需要正确密码的设备：") + value;
    case SendFailed:
        return QStringLiteral("Socket failed to send: ") + value;
    case Parameters:
        return value;
    case WebServiceOpen:
        return QStringLiteral("设备WEB服务已打开，设备IP地址：") + value;
    default:
        return LoadString(id, language).replace(QLatin1String("%s"), value);
    }
}

QString SkippedLine(qint64 repeated, qint64 overRate, qint64 removedLines, UiLanguage language)
{
    // Each arg() fills the lowest-numbered marker left, so the call order matters.
    return LoadString(2290, language)
        .arg(repeated)
        .arg(overRate)
        .arg(RecoveryService::kCommandsPerSecond)
        .arg(removedLines);
}
