#include "cli/Password.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

QString PromptWithoutEcho(const QString& prompt)
{
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    QFile input;
    QByteArray line;
    if (input.open(stdin, QIODevice::ReadOnly))
        line = input.readLine();
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

std::optional<QString> ReadPassword(const QString& file, const QString& variable, UiLanguage language,
                                    QString* error)
{
    if (!file.isEmpty()) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = LoadString(2228, language).arg(file, source.errorString());
            return std::nullopt;
        }
        QByteArray line = source.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (!variable.isEmpty()) {
        const char* value = std::getenv(variable.toLocal8Bit().constData());
        if (!value) {
            *error = LoadString(2229, language).arg(variable);
            return std::nullopt;
        }
        return QString::fromLocal8Bit(value);
    }
    if (::isatty(STDIN_FILENO))
        return PromptWithoutEcho(LoadString(2227, language));
    return QString();
}
