#pragma once
#include "cli/CliAdapters.h"
#include "cli/CliOptions.h"
#include "platform/AdapterSource.h"
#include "platform/Diagnostics.h"
#include "platform/MessageBox.h"

#include <QString>
#include <QTextStream>

#include <map>
#include <vector>

// Where a command writes: results for programs and people on `out`, messages on `err`;
// progress only when `progress` (standard error is a terminal). What the engine would show
// in a box or write as a diagnostic goes to `messages` and `diagnostics`.
struct CliStreams {
    QTextStream& out;
    QTextStream& err;
    bool progress = false;
    UiLanguage language = UiLanguage::English;
    MessageBoxes& messages;
    Diagnostics& diagnostics;
    // Standard output is a terminal: tables are aligned in columns there, tab-separated
    // otherwise.
    bool outTerminal = false;
};

// Each command runs to its end on the event loop of the running application and returns
// the exit code. `interrupted` is raised by Ctrl-C (or SIGTERM); the command then stops its
// socket and reports what it has.
// The settings text a configure command pushes: what the Config Network or Config Wireless
// dialog builds for the same choices, byte for byte.
QString SettingsText(const CliOptions& options);
// Each device's settings text: with a plan, the device's own; otherwise SettingsText.
std::map<MacAddress, QString> SettingsTexts(const CliOptions& options);

int RunAdapters(const CliOptions& options, AdapterSource& source, CliStreams& io);
// Scan and links scan each of `adapters` at once, one scan per adapter on the one event loop.
int RunScan(const CliOptions& options, const std::vector<Adapter>& adapters, const QString& password, CliStreams& io);
// Scans as `scan` does, then prints who is linked to whom.
int RunLinks(const CliOptions& options, const std::vector<Adapter>& adapters, const QString& password, CliStreams& io);
int RunConfigure(const CliOptions& options, const Adapter& adapter, const QString& password, CliStreams& io);
// Prints the settings text each device would get; opens no socket.
int RunDryRun(const CliOptions& options, CliStreams& io);
int RunRecover(const CliOptions& options, const Adapter& adapter, const QString& password, CliStreams& io);
