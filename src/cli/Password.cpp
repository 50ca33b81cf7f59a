/*
 * Obtains a password from the first source that applies: file, then environment variable, then the
 * controlling terminal. A named source that fails ends the search with an error instead of falling
 * through to the next. The prompt waits through Interrupts, because no event loop is running to
 * deliver a signal while it blocks.
 */
#include "cli/Password.h"

#include "cli/Interrupts.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Write(int terminal, const QByteArray& text)
{
    // A write may take only part of the text, so the loop goes on from where the last one stopped.
    for (qsizetype written = 0; written < text.size();) {
        const ssize_t wrote = ::write(terminal, text.constData() + written, size_t(text.size() - written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        written += wrote;
    }
}

// What is typed on `terminal` up to Enter, without echo; none when Ctrl-C (or SIGTERM) came
// first. The terminal is given back as it was either way.
std::optional<QString> PromptWithoutEcho(int terminal, const QString& prompt)
{
    // Echo goes off before the prompt shows, so that nothing typed after it is flushed.
    termios saved{};
    // When the attributes cannot be read, echo is left alone and there is nothing to restore.
    const bool quiet = ::tcgetattr(terminal, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(terminal, TCSAFLUSH, &silent);
    }
    Write(terminal, prompt.toLocal8Bit());
    QByteArray line;
    bool interrupted = false;
    while (!line.contains('\n')) {
        if (!Interrupts::Instance().WaitForInput(terminal)) {
            interrupted = true;
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input (Ctrl-D) or a read error ends the prompt; what was typed so far, perhaps
        // nothing, still counts as the answer.
        if (got <= 0)
            break;
        line.append(buffer, got);
    }
    // The flush also drops unread typing, so part of a password cut short by Ctrl-C does not reach
    // the shell.
    if (quiet)
        ::tcsetattr(terminal, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the cursor is still on the prompt's line.
    Write(terminal, "\n");
    if (interrupted)
        return std::nullopt;
    if (const qsizetype end = line.indexOf('\n'); end >= 0)
        line.truncate(end);
    while (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

} // namespace

std::optional<QString> ReadPassword(const QString& file, const QString& variable, bool emptyByDefault,
                                    UiLanguage language, QString* error)
{
    if (!file.isEmpty()) {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly)) {
            *error = LoadString(2228, language).arg(file, source.errorString());
            return std::nullopt;
        }
        // Only line endings are cut: "pw \r\n" gives "pw " with its blank. An empty file gives an
        // empty password, not an error.
        QByteArray line = source.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (!variable.isEmpty()) {
        const char* value = std::getenv(variable.toLocal8Bit().constData());
        // Only an unset variable fails; one set to nothing gives an empty password.
        if (!value) {
            *error = LoadString(2229, language).arg(variable);
            return std::nullopt;
        }
        return QString::fromLocal8Bit(value);
    }
    // ENXIO: the process has no controlling terminal (a service, cron, ssh without -t).
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        if (emptyByDefault)
            return QString();
        *error = LoadString(2371, language);
        return std::nullopt;
    }
    std::optional<QString> typed = PromptWithoutEcho(terminal, LoadString(2227, language));
    ::close(terminal);
    if (!typed)
        error->clear();
    return typed;
}
