#pragma once
#include <QString>
#include <QStringList>

// Launch results as the hyperlink reports them: above 32 is success; the small numbers are
// the failure codes its messages explain.
inline constexpr int kLaunchSucceeded = 33;
inline constexpr int kLaunchFileNotFound = 2;
inline constexpr int kLaunchAccessDenied = 5;
inline constexpr int kLaunchInvalidProgram = 11;

// What the tool needs from the desktop to open a web page: the Help page's link and a
// device's page alike. Tests put in their own, so that no browser is ever started.
class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    // Asks the desktop to open `target` as a shell's "open" would (xdg-open); the launch result.
    int Open(const QString& target) { return Start(QStringLiteral("xdg-open"), {target}); }
    // Starts `program` (a name on PATH or a path) detached, with `arguments` as they are:
    // never through a shell.
    virtual int Start(const QString& program, const QStringList& arguments) = 0;
    // The command line (Exec) of the program registered for HTML pages; false when none is.
    virtual bool ReadHtmlHandler(QString* commandLine) = 0;
};

// xdg-mime and the desktop entries under the XDG data directories.
class DesktopLinkLauncher : public LinkLauncher {
public:
    int Start(const QString& program, const QStringList& arguments) override;
    bool ReadHtmlHandler(QString* commandLine) override;
};

// Opens `url` as the Help page's link does: the desktop's opener first, then the program
// registered for HTML pages; the launch result (above 32: opened).
int OpenInBrowser(LinkLauncher& launcher, const QString& url);

// The argument list that runs a desktop entry's command line on `url`: the line is cut where
// its file or URL field code begins (a quoted one is looked for first), split into arguments
// by the desktop entry quoting rules, and `url` becomes the last argument.
QStringList HandlerCommand(const QString& commandLine, const QString& url);
