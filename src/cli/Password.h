#pragma once
#include "platform/StringTable.h"

#include <QString>

#include <optional>

// A password is never taken from the command line, where every user of the machine can read
// it: it comes from the first line of `file`, from the environment variable `variable`, or,
// with neither and standard input a terminal, from a prompt that does not echo; otherwise it
// is empty, as the window's empty edit gives. None, with `error` set, when the file cannot
// be read or the variable is not set; none, with `error` empty, when Ctrl-C or SIGTERM
// ended the prompt (Interrupts tells which).
std::optional<QString> ReadPassword(const QString& file, const QString& variable, UiLanguage language, QString* error);
