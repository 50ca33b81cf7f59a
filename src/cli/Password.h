#pragma once
#include "platform/StringTable.h"

#include <QString>

#include <optional>

// A password is never taken from the command line, where every user of the machine can read
// it: it comes from the first line of `file`, from the environment variable `variable`, or,
// with neither, from a prompt that does not echo on the controlling terminal (as ssh and sudo
// ask, so that a pipe on standard input neither hides the prompt nor feeds it). Without a
// terminal it is empty when `emptyByDefault`; otherwise none, with `error` set, so that a
// script that forgot it is told instead of logging in with nothing. None, with `error` set,
// when the file cannot be read or the variable is not set; none, with `error` empty, when
// Ctrl-C or SIGTERM ended the prompt (Interrupts tells which).
std::optional<QString> ReadPassword(const QString& file, const QString& variable, bool emptyByDefault,
                                    UiLanguage language, QString* error);
