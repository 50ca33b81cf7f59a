/*
 * Prints messages and questions to standard error in the locale's encoding, dropping the icon.
 */
#include "platform/MessageBox.h"

#include <cstdio>

void StderrMessageBoxes::Show(const QString& text, MessageIcon)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool StderrMessageBoxes::Ask(const QString& text)
{
    Show(text, MessageIcon::None);
    return false;
}
