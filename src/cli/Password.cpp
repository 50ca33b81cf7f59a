#include "cli/Password.h"

#include "cli/Interrupts.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace {

// What is typed up to Enter, without echo; none when Ctrl-C (or SIGTERM) came first. The
// terminal is given back as it was either way.
std::optional<QString> PromptWithoutEcho(const QString& prompt)
{
    // Echo goes off before the prompt shows, so that nothing typed after it is flushed.
    termios saved{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    QByteArray line;
    bool interrupted = false;
    while (!line.contains('\n')) {
        if (!Interrupts::Instance().WaitForInput(STDIN_FILENO)) {
            interrupted = true;
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        line.append(buffer, got);
    }
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputc('\n', stderr);
    if (interrupted)
        return std::nullopt;
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    while (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

std::optional<QString> ReadPassword(const QString& file, const QString& variable, UiLanguage language, QString* error)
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
    if (::isatty(STDIN_FILENO)) {
        std::optional<QString> typed = PromptWithoutEcho(LoadString(2227, language));
        if (!typed)
            error->clear();
        return typed;
    }
    return QString();
}
