#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHandler& handler()
{
    // Until a window installs its own, messages go to the standard error stream.
    static MessageBoxHandler current = [](const QString& text, MessageIcon) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    return current;
}

} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler replacement)
{
    return std::exchange(handler(), std::move(replacement));
}

void ShowMessageBox(const QString& text, MessageIcon icon)
{
    handler()(text, icon);
}
