/*
 * Opens a link, falling back on the desktop's HTML handler when the launcher's own Open fails. The
 * fallback asks xdg-mime for the default desktop entry, reads that entry's Exec line, and turns it
 * into a program and arguments ending in the link. The text passes through two layers in a fixed
 * order: value escapes are undone while the entry is read, and quoting is resolved only when the
 * command is split. The handler is started directly with an argument list, with no shell in
 * between.
 */
#include "platform/LinkLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Undoes the escapes of a desktop entry value (\s, \n, \t, \r, \\), which come before the
// quoting of the Exec key.
QString unescapeValue(const QString& value)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case u's':
            result += u' ';
            break;
        case u'n':
            result += u'\n';
            break;
        case u't':
            result += u'\t';
            break;
        case u'r':
            result += u'\r';
            break;
        // A doubled backslash ends up here and leaves a single one.
        default:
            result += value[i];
            break;
        }
    }
    return result;
}

QString desktopEntryExec(const QString& desktopId)
{
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as the entry's additional actions, can have an Exec key of their
            // own; only the main group's counts.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == QLatin1String("Exec"))
            return unescapeValue(line.mid(equals + 1).trimmed());
    }
    return {};
}

// Blank-separated arguments; double quotes group, and inside them a backslash takes the
// next character literally.
QStringList splitArguments(const QString& line)
{
    QStringList arguments;
    QString current;
    // Kept apart from `current` being empty, so that a quoted empty string still yields an
    // argument while a run of blanks yields none.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else if (c == u'\\' && i + 1 < line.size())
                current += line[++i];
            else
                current += c;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            if (c == u'"')
                quoted = true;
            else
                current += c;
        }
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

// The earliest position at which any of the needles occurs, or -1 when none does; the order of the
// needles does not matter.
qsizetype firstOf(const QString& line, const QStringList& needles)
{
    qsizetype first = -1;
    for (const QString& needle : needles) {
        const qsizetype at = line.indexOf(needle);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first;
}

} // namespace

int DesktopLinkLauncher::Start(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        const QFileInfo file(program);
        // findExecutable also comes back empty for a file that exists but may not be executed. A
        // program given with a slash that names such a file is reported as access denied, anything
        // else as not found.
        return program.contains(u'/') && file.isFile() ? kLaunchAccessDenied : kLaunchFileNotFound;
    }
    return QProcess::startDetached(path, arguments) ? kLaunchSucceeded : kLaunchInvalidProgram;
}

bool DesktopLinkLauncher::ReadHtmlHandler(QString* commandLine)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // Blocks the caller for up to five seconds; a query that cannot start, times out, crashes or
    // exits with an error counts as having no handler.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    const QString desktopId = QString::fromUtf8(query.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    if (desktopId.isEmpty())
        return false;
    *commandLine = desktopEntryExec(desktopId);
    return !commandLine->isEmpty();
}

int OpenInBrowser(LinkLauncher& launcher, const QString& url)
{
    const int opened = launcher.Open(url);
    // Results above 32 count as opened; 32 and below lead to the handler, and are returned
    // unchanged if none is found.
    if (opened > 32)
        return opened;
    QString commandLine;
    if (!launcher.ReadHtmlHandler(&commandLine))
        return opened;
    const QStringList command = HandlerCommand(commandLine, url);
    // The command holds at least the link, so first() has an element to return.
    return launcher.Start(command.first(), command.mid(1));
}

QStringList HandlerCommand(const QString& commandLine, const QString& url)
{
    static const QStringList fieldCodes = {QStringLiteral("%u"), QStringLiteral("%U"), QStringLiteral("%f"),
                                           QStringLiteral("%F")};
    QStringList quotedCodes;
    for (const QString& code : fieldCodes)
        quotedCodes << u'"' + code + u'"';
    // Quoted codes are looked for first so that the cut falls before the opening quote. Cutting at
    // the bare code would turn browser "%u" into browser and an open quote, which splits into an
    // extra empty argument ahead of the link.
    qsizetype cut = firstOf(commandLine, quotedCodes);
    if (cut < 0)
        cut = firstOf(commandLine, fieldCodes);
    // Whatever follows the field code is dropped: browser --new %u --last becomes browser, --new
    // and the link. Without a code the whole line is kept and the link goes at the end.
    QStringList arguments = splitArguments(cut < 0 ? commandLine : commandLine.left(cut));
    arguments << url;
    return arguments;
}
