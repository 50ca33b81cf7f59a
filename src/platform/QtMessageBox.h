#pragma once
#include <QString>

// Shows the tool's messages in real modal message boxes with an OK button and `title`.
void InstallQtMessageBoxes(const QString& title);
