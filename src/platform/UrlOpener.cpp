/*
 * Passes each URL to one process-wide handler, which setUrlOpener can swap.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

#include <utility>

namespace {

UrlOpenerHandler& opener()
{
    // Made on first use, so calls during static initialisation find a handler.
    static UrlOpenerHandler current = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return current;
}

} // namespace

UrlOpenerHandler setUrlOpener(UrlOpenerHandler replacement)
{
    return std::exchange(opener(), std::move(replacement));
}

void OpenUrl(const QUrl& url)
{
    opener()(url);
}
