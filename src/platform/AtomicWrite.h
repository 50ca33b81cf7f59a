#pragma once
#include "platform/StringTable.h"

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` through a temporary file beside it, renamed over `path` only once
// everything is written: a reader sees the old file or the new one whole, and a failure leaves
// neither a half-written file nor a changed old one. False on failure, with the reason in `error`.
bool WriteAtomically(const QString& path, const QByteArray& bytes, QString* error);

// What a failed write says: that `path` could not be saved, and why.
QString SaveFailedText(const QString& path, const QString& error, UiLanguage language);
