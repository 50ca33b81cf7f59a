/*
 * Writes each text to standard error by its byte count, unchanged.
 */
#include "platform/Diagnostics.h"

#include <cstdio>

void StderrDiagnostics::Write(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}
