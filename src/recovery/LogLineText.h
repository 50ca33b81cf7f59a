#pragma once
#include "platform/StringTable.h"
#include "recovery/LogLine.h"

#include <QString>

// The Recovery log's lines in the user's language, for the window and the command line alike.

QString LogLineText(const LogLine& line, UiLanguage language);

// The one line that says what the Recovery service left undone since Start (answers of
// bootloaders already told, answers that found the commands' ration spent) and how many of
// the oldest lines the log let go.
QString SkippedLine(qint64 repeated, qint64 overRate, qint64 removedLines, UiLanguage language);
