#pragma once
#include <QUrl>

#include <functional>

// Every web page the tool opens goes through here, never through a shell. The desktop's
// browser opens it unless a test has put in its own opener, so that none is started.
using UrlOpenerHandler = std::function<void(const QUrl& url)>;

// Returns the opener that was installed before.
UrlOpenerHandler setUrlOpener(UrlOpenerHandler opener);

// Whether the page could be opened is not reported.
void OpenUrl(const QUrl& url);
