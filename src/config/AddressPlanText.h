#pragma once
#include "config/AddressPlan.h"
#include "platform/StringTable.h"

#include <QString>

// Why the address plan in `file` was refused, with the line, in `language`: the same words
// for the command line and the window.
QString PlanRefusalText(const QString& file, const AddressPlan& plan, UiLanguage language);
