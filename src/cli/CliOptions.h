#pragma once
#include "config/AddressPlan.h"
#include "config/NetworkSettings.h"
#include "platform/MacAddress.h"
#include "platform/StringTable.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class CliCommand { Adapters, Scan, ConfigureNetwork, ConfigureWireless, Recover, Links };
enum class OutputFormat { Text, Json, Csv };

// What the command line asked for, checked: every value is one the command can use.
struct CliOptions {
    CliCommand command = CliCommand::Adapters;
    OutputFormat format = OutputFormat::Text;
    // scan and adapters, their table and CSV: a line of column headers first, and which fields
    // (none: the usual ones).
    bool header = true;
    QStringList fields;
    QString adapter; // an adapter's name or one of its addresses; scan and links: or kEveryAdapter
    QString user = QStringLiteral("admin");
    QString passwordFile;
    QString passwordVariable;
    int timeoutSeconds = 30; // recover: 0, until interrupted
    bool watch = false;
    QString metricsFile; // scan: where the devices go as Prometheus metrics
    QString planOutFile; // scan: where the devices go as an address plan
    bool once = false;
    bool unready = false;     // adapters: also the wired ones without link or address
    bool sameAddress = false; // configure network: several devices may get one IP address
    bool dryRun = false;      // configure: print the settings texts, send nothing
    bool noVerify = false;    // configure: end with each dev/set's reply, read no device back
    // The devices named, in the order given; with a plan, its devices in the file's order.
    std::vector<MacAddress> macs;
    // configure network --plan: each device's own settings, read and checked whole.
    std::vector<PlannedDevice> plan;
    // As the Config Network dialog reads its controls when it opens and OK is pressed.
    NetworkSettings network{kDefaultIp, kDefaultNetmask, kBlankAddress, kBlankAddress, false, false, {}};
    // Chosen entries of the Config Wireless dialog; empty: don't modify.
    QString txPower;
    QString bandwidth;
    QString distance;
};

// The keys of an adapter's record, in the order of its table's columns.
inline const QStringList kAdapterFields = {QStringLiteral("address"), QStringLiteral("name"),
                                           QStringLiteral("description"), QStringLiteral("mac"),
                                           QStringLiteral("link")};

// Exit codes, for scripts. kExitMetrics: the metrics file or the address plan could not be
// written, which a timer that runs the scan must tell from devices that ended badly.
enum CliExit : int { kExitDone = 0, kExitIncomplete = 1, kExitUsage = 2, kExitSocket = 3, kExitMetrics = 4 };

// Options to run, or a text to print (help and version on standard output, a usage error
// on standard error) and the code to exit with.
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    QString text;
    int exitCode = kExitDone;
};

// `arguments` as main() has them, the program's name first.
ParsedCommandLine ParseCommandLine(const QStringList& arguments, UiLanguage language);
