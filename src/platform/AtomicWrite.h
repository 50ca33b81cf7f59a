#pragma once
#include "platform/StringTable.h"

#include <QByteArray>
#include <QString>

// Why a write failed.
struct WriteFailure {
    QString reason; // the system's words
    // The folder's sticky bit kept another user's file (or link) at the name from being replaced.
    bool othersFileInStickyFolder = false;
};

// Writes `bytes` to `path` through a temporary file beside it, synced and renamed over `path`
// only once everything is written: a reader sees the old file or the new one whole, and a
// failure leaves neither a half-written file nor a changed old one. Whatever is at the name is
// replaced, never written through: a link there becomes a plain file, and what it pointed to
// stays as it was. False on failure, with the reason in `failure`.
bool WriteAtomically(const QString& path, const QByteArray& bytes, WriteFailure* failure);

// What a failed write says: that `path` could not be saved, and why.
QString SaveFailedText(const QString& path, const WriteFailure& failure, UiLanguage language);
