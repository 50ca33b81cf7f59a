#include "platform/MessageBox.h"

#include <cstdio>

void StderrMessageBoxes::Show(const QString& text, MessageIcon)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
