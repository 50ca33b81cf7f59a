/*
 * Turns a command line into a CliOptions, or into a text to print and an exit status when there is
 * nothing to run. ParseCommandLine settles the command first, because Rules builds the option
 * table from it. That table serves twice: its options are registered with Qt's parser, and its
 * apply functions then write the given values into the options. A bad value or a bad combination
 * is thrown as Usage, which one catch at the end of ParseCommandLine turns into the refusal text.
 * Checks that span several options wait until the rules have run.
 */
#include "cli/CliOptions.h"

#include "BuildConfig.h"
#include "config/AddressPlanText.h"
#include "config/ManagementServer.h"
#include "config/WirelessSettings.h"
#include "devicelist/DeviceExport.h"

#include <QCommandLineParser>
#include <QFile>

#include <functional>
#include <map>
#include <set>

namespace {

// Thrown only while ParseCommandLine applies the rules and checks their outcome, so it never
// leaves this file.
struct Usage {
    QString error;
    bool showUsage = true; // false: the command was right, what it names is not
};

const QString kJson = QStringLiteral("json");
const QString kCsv = QStringLiteral("csv");
const QString kNoHeader = QStringLiteral("no-header");
const QString kFields = QStringLiteral("fields");

// What each option of a command means for the options; one entry per option.
struct OptionRule {
    QCommandLineOption option;
    // Runs only when the option was given. `values` holds its occurrences in the order given;
    // flags ignore it.
    std::function<void(CliOptions&, const QStringList& values)> apply;
};

QString Join(const QStringList& choices)
{
    return choices.join(QStringLiteral(", "));
}

// toInt clears `ok` for text that is no whole number or does not fit an int, so "2.5" is refused
// there and "0" by the lower bound.
int Seconds(const QString& text, UiLanguage language)
{
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1)
        throw Usage{LoadString(2219, language).arg(text)};
    return seconds;
}

// Like Mac and Server below, hands on the checked result of the conversion rather than the text as
// typed, and throws when there is none.
QString Address(const QString& text, UiLanguage language)
{
    const std::optional<QString> address = DottedAddress(text);
    if (!address)
        throw Usage{LoadString(2218, language).arg(text)};
    return *address;
}

MacAddress Mac(const QString& text, UiLanguage language)
{
    const std::optional<MacAddress> mac = MacAddress::Parse(text);
    if (!mac)
        throw Usage{LoadString(2217, language).arg(text)};
    return *mac;
}

QString Server(const QString& text, UiLanguage language)
{
    const std::optional<QString> server = ManagementServer(text);
    if (!server)
        throw Usage{LoadString(2370, language).arg(text)};
    return *server;
}

// A comma-separated list of `names`, each known.
QStringList Fields(const QString& text, const QStringList& names, UiLanguage language)
{
    // split keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty
    // name. Each part is compared exactly, without trimming. Order and repeats stay as typed.
    const QStringList fields = text.split(QLatin1Char(','));
    for (const QString& field : fields) {
        if (!names.contains(field))
            throw Usage{LoadString(2220, language).arg(QStringLiteral("--fields"), Join(names))};
    }
    return fields;
}

// The plan in `file`, checked whole; its devices go to `options`.
void ReadPlan(const QString& file, CliOptions& options, UiLanguage language)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw Usage{LoadString(2319, language).arg(file, input.errorString()), false};
    // One byte past the bound is enough to refuse it, however large the file (or endless the pipe).
    const AddressPlan plan = ReadAddressPlan(input.read(kMaxPlanBytes + 1));
    // The whole plan is judged before `options` is written, so a refused plan leaves nothing half
    // filled in.
    if (plan.fault != PlanFault::None)
        throw Usage{PlanRefusalText(file, plan, language), false};
    // `macs` mirrors the plan's devices in the plan's order, so that the later check for a missing
    // device serves a plan as well as --mac.
    options.plan = plan.devices;
    options.macs.clear();
    for (const PlannedDevice& device : plan.devices)
        options.macs.push_back(device.mac);
}

// The options a plan stands in for: its devices, its fields, and leave to give them one address.
const QStringList kPlanFields = {QStringLiteral("mac"),     QStringLiteral("ip"),
                                 QStringLiteral("netmask"), QStringLiteral("gateway"),
                                 QStringLiteral("dns"),     QStringLiteral("remote-management"),
                                 QStringLiteral("server"),  QStringLiteral("same-address")};

// `value` names one of `entries` by its number (the text before a blank) or whole.
QString Entry(const QString& option, const QString& value, const QStringList& entries, UiLanguage language)
{
    QStringList names;
    for (const QString& entry : entries) {
        // The text before the first blank, or the whole entry when it has none. An entry written
        // "20 MHz" can be given as "20" or "20 MHz"; the full entry is returned for both, so the
        // options hold one spelling.
        const QString name = entry.section(QLatin1Char(' '), 0, 0);
        if (value == name || value == entry)
            return entry;
        // Only entries that did not match get here, so by the throw `names` holds the short form
        // of every entry.
        names << name;
    }
    throw Usage{LoadString(2220, language).arg(option, Join(names))};
}

// Builds the table of one command. An option left out here is unknown to the parser, which then
// refuses it. The order of the table is the order in which the help lists the options and in which
// ParseCommandLine applies them, wherever they stand on the command line. The apply functions
// outlive this call inside the returned rules, so they capture by copy.
std::vector<OptionRule> Rules(CliCommand command, UiLanguage language)
{
    const auto text = [language](int id) { return LoadString(id, language); };
    // The last occurrence wins: "--timeout 5 --timeout 9" gives 9. constLast needs a list that is
    // not empty, which holds because a rule runs only for an option that was given, and the parser
    // refuses one whose value is missing.
    const auto value = [](const QStringList& values) { return values.constLast(); };
    std::vector<OptionRule> rules;
    // Captures by reference, unlike the `apply` functions passed to it, because it is called only
    // while this function runs.
    const auto add = [&](const QString& name, int description, const QString& valueName, auto apply) {
        rules.push_back({QCommandLineOption(name, text(description), valueName), apply});
    };
    const auto addFlag = [&](const QString& name, int description, auto apply) {
        rules.push_back({QCommandLineOption(name, text(description)), apply});
    };

    // Changes the help alone: the value is stored as typed for whichever command, and is not
    // compared with the adapters here.
    const bool everyAdapter = command == CliCommand::Scan || command == CliCommand::Links;
    if (command != CliCommand::Adapters)
        add(QStringLiteral("adapter"), everyAdapter ? 2330 : 2243,
            everyAdapter ? QStringLiteral("NAME|ADDRESS|all") : QStringLiteral("NAME|ADDRESS"),
            [=](CliOptions& o, const QStringList& v) { o.adapter = value(v); });
    if (command != CliCommand::Adapters && command != CliCommand::Recover)
        add(QStringLiteral("user"), 2244, QStringLiteral("NAME"),
            [=](CliOptions& o, const QStringList& v) { o.user = value(v); });
    if (command != CliCommand::Adapters) {
        add(QStringLiteral("password-file"), 2245, QStringLiteral("FILE"),
            [=](CliOptions& o, const QStringList& v) { o.passwordFile = value(v); });
        add(QStringLiteral("password-env"), 2246, QStringLiteral("VARIABLE"),
            [=](CliOptions& o, const QStringList& v) { o.passwordVariable = value(v); });
        add(QStringLiteral("timeout"), command == CliCommand::Recover ? 2265 : 2247, QStringLiteral("SECONDS"),
            [=](CliOptions& o, const QStringList& v) { o.timeoutSeconds = Seconds(value(v), language); });
    }
    // A flag of its own here, not the value "all" that --adapter takes.
    if (command == CliCommand::Adapters)
        addFlag(QStringLiteral("all"), 2408, [](CliOptions& o, const QStringList&) { o.unready = true; });
    if (command == CliCommand::Scan) {
        addFlag(QStringLiteral("watch"), 2248, [](CliOptions& o, const QStringList&) { o.watch = true; });
        add(QStringLiteral("metrics-file"), 2331, QStringLiteral("FILE"),
            [=](CliOptions& o, const QStringList& v) { o.metricsFile = value(v); });
        add(QStringLiteral("plan-out"), 2398, QStringLiteral("FILE"),
            [=](CliOptions& o, const QStringList& v) { o.planOutFile = value(v); });
    }
    if (command == CliCommand::ConfigureNetwork || command == CliCommand::ConfigureWireless) {
        // Every occurrence adds a device, where a repeated single-value option keeps its last
        // value. A device named twice stays in the list twice.
        add(QStringLiteral("mac"), 2251, QStringLiteral("MAC"), [=](CliOptions& o, const QStringList& v) {
            for (const QString& mac : v)
                o.macs.push_back(Mac(mac, language));
        });
    }
    if (command == CliCommand::Recover) {
        // Assigns where the configure commands append: recover keeps one device, the last one
        // given.
        add(QStringLiteral("mac"), 2262, QStringLiteral("MAC"),
            [=](CliOptions& o, const QStringList& v) { o.macs = {Mac(value(v), language)}; });
        addFlag(QStringLiteral("once"), 2261, [](CliOptions& o, const QStringList&) { o.once = true; });
    }
    if (command == CliCommand::ConfigureNetwork) {
        add(QStringLiteral("ip"), 2252, QStringLiteral("ADDRESS"),
            [=](CliOptions& o, const QStringList& v) { o.network.ip = Address(value(v), language); });
        add(QStringLiteral("netmask"), 2253, QStringLiteral("ADDRESS"),
            [=](CliOptions& o, const QStringList& v) { o.network.netmask = Address(value(v), language); });
        add(QStringLiteral("gateway"), 2254, QStringLiteral("ADDRESS"),
            [=](CliOptions& o, const QStringList& v) { o.network.gateway = Address(value(v), language); });
        add(QStringLiteral("dns"), 2255, QStringLiteral("ADDRESS"),
            [=](CliOptions& o, const QStringList& v) { o.network.dns = Address(value(v), language); });
        add(QStringLiteral("remote-management"), 2256, QStringLiteral("enable|disable"),
            [=](CliOptions& o, const QStringList& v) {
                const QString choice = Entry(QStringLiteral("--remote-management"), value(v),
                                             {QStringLiteral("enable"), QStringLiteral("disable")}, language);
                // Set for both choices, so that an explicit "disable" is recorded as a choice too;
                // `remoteEnabled` says which one it was.
                o.network.setManagement = true;
                o.network.remoteEnabled = choice == QLatin1String("enable");
            });
        add(QStringLiteral("server"), 2257, QStringLiteral("ADDRESS|HOST"),
            [=](CliOptions& o, const QStringList& v) { o.network.server = Server(value(v), language); });
        addFlag(QStringLiteral("same-address"), 2286, [](CliOptions& o, const QStringList&) { o.sameAddress = true; });
        // ParseCommandLine refuses the options a plan stands in for before it applies any rule, so
        // the file is not even opened for such a command line.
        add(QStringLiteral("plan"), 2320, QStringLiteral("FILE"),
            [=](CliOptions& o, const QStringList& v) { ReadPlan(value(v), o, language); });
    }
    if (command == CliCommand::ConfigureNetwork || command == CliCommand::ConfigureWireless) {
        addFlag(QStringLiteral("dry-run"), 2321, [](CliOptions& o, const QStringList&) { o.dryRun = true; });
        addFlag(QStringLiteral("no-verify"), 2323, [](CliOptions& o, const QStringList&) { o.noVerify = true; });
    }
    if (command == CliCommand::ConfigureWireless) {
        // Cuts the entries the way Entry does, so that the help lists the same short forms that
        // Entry accepts.
        const auto names = [](const QStringList& entries) {
            QStringList result;
            for (const QString& entry : entries)
                result << entry.section(QLatin1Char(' '), 0, 0);
            return Join(result);
        };
        // Built without `add`, which takes a plain text number, because this description has the
        // list of choices filled in.
        rules.push_back({QCommandLineOption(QStringLiteral("tx-power"), text(2258).arg(names(TxPowerEntries())),
                                            QStringLiteral("DBM")),
                         [=](CliOptions& o, const QStringList& v) {
                             o.txPower = Entry(QStringLiteral("--tx-power"), value(v), TxPowerEntries(), language);
                         }});
        rules.push_back({QCommandLineOption(QStringLiteral("bandwidth"), text(2259).arg(names(BandwidthEntries())),
                                            QStringLiteral("MHZ")),
                         [=](CliOptions& o, const QStringList& v) {
                             o.bandwidth = Entry(QStringLiteral("--bandwidth"), value(v), BandwidthEntries(), language);
                         }});
        // The default goes first and in lower case, and Entry compares exactly, so lower case is
        // how it has to be typed.
        const QStringList distances = QStringList{QString::fromLatin1(kDefaultDistance).toLower()} + DistanceEntries();
        rules.push_back(
            {QCommandLineOption(QStringLiteral("distance"), text(2260).arg(names(distances)), QStringLiteral("METRES")),
             [=](CliOptions& o, const QStringList& v) {
                 const QString entry = Entry(QStringLiteral("--distance"), value(v), distances, language);
                 // Puts the constant's own spelling back: were it written "Default", the user
                 // would type "default" and the options would hold "Default". Other entries pass
                 // unchanged.
                 o.distance = entry == distances.first() ? QString::fromLatin1(kDefaultDistance) : entry;
             }});
    }
    addFlag(kJson, 2249, [](CliOptions& o, const QStringList&) { o.format = OutputFormat::Json; });
    if (command == CliCommand::Scan)
        addFlag(kCsv, 2250, [](CliOptions& o, const QStringList&) { o.format = OutputFormat::Csv; });
    if (command == CliCommand::Scan || command == CliCommand::Adapters) {
        // One list feeds both the help and the check in Fields, so the two cannot drift apart.
        const QStringList names = command == CliCommand::Scan ? ExportFieldNames() : kAdapterFields;
        addFlag(kNoHeader, 2372, [](CliOptions& o, const QStringList&) { o.header = false; });
        rules.push_back({QCommandLineOption(kFields, text(2373).arg(Join(names)), QStringLiteral("LIST")),
                         [=](CliOptions& o, const QStringList& v) { o.fields = Fields(value(v), names, language); }});
    }
    return rules;
}

} // namespace

// Each return gives either options to run or a text to print. The status does not tell them apart,
// as kExitDone goes with help and version texts and also with a command that is ready to run.
// Version and help are looked for in the raw arguments, so they are answered even beside options
// the parser would refuse.
ParsedCommandLine ParseCommandLine(const QStringList& arguments, UiLanguage language)
{
    // As other tools take them: wherever they stand, before a "--" that ends the options.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    // Skips the program name and stops before the "--". For "prog scan -- --help" `end` is 2, and
    // mid(1, 1) leaves "scan" alone, so that --help is not a request for help. Without a "--" the
    // length -1 takes everything to the end.
    const QStringList given = arguments.mid(1, end < 0 ? -1 : end - 1);
    if (given.contains(QStringLiteral("--version")))
        return {{}, QStringLiteral("halvane-device-cli %1\n").arg(QLatin1String(kVersionText)), kExitDone};
    const bool helpAsked = given.contains(QStringLiteral("--help")) || given.contains(QStringLiteral("-h"));
    // value() gives an empty string past the end of the list, so a missing command needs no check
    // of the count.
    const QString first = arguments.value(1);
    // Without a command, or with "configure" alone, the commands are what is asked for.
    const bool commandNamed = !first.startsWith(QLatin1Char('-'))
                              && (first != QLatin1String("configure") || !arguments.value(2).startsWith(u'-'));
    // The same list serves two cases with different statuses: no argument at all is a usage error,
    // while "--help" or "configure --help" is a request fulfilled. "scan --help" goes on, to be
    // answered with the options of scan.
    if (first.isEmpty() || (helpAsked && !commandNamed))
        return {{}, LoadString(2214, language), first.isEmpty() ? kExitUsage : kExitDone};

    static const std::map<QString, CliCommand> kCommands = {
        {QStringLiteral("adapters"), CliCommand::Adapters},
        {QStringLiteral("scan"), CliCommand::Scan},
        {QStringLiteral("configure network"), CliCommand::ConfigureNetwork},
        {QStringLiteral("configure wireless"), CliCommand::ConfigureWireless},
        {QStringLiteral("recover"), CliCommand::Recover},
        {QStringLiteral("links"), CliCommand::Links},
    };
    QString name = first;
    // The configure commands are two words, joined by one blank to match the table's keys. With
    // the second word missing the name is "configure " with its blank, which the table does not
    // hold; the refusal trims it.
    if (first == QLatin1String("configure"))
        name += QLatin1Char(' ') + arguments.value(2);
    const auto command = kCommands.find(name);
    if (command == kCommands.end())
        return {{},
                LoadString(2215, language).arg(name.trimmed()) + QLatin1Char('\n') + LoadString(2214, language),
                kExitUsage};

    CliOptions options;
    options.command = command->second;
    // Stands for no --timeout given: Seconds refuses 0, so it cannot come from the command line.
    if (options.command == CliCommand::Recover)
        options.timeoutSeconds = 0;
    const std::vector<OptionRule> rules = Rules(options.command, language);
    QCommandLineParser parser;
    // Help and version were answered from the raw arguments above; registering them puts them in
    // the help text.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, LoadString(2263, language));
    parser.addOption(help);
    parser.addOption(QCommandLineOption(QStringLiteral("version"), LoadString(2379, language)));
    for (const OptionRule& rule : rules)
        parser.addOption(rule.option);
    QStringList rest{arguments.value(0)};
    // Leaves out the program name and the command's words, which the parser would take for
    // positional arguments. "scan" has no blank, so the rest starts at 2; "configure network" has
    // one, so it starts at 3. The program name is put back in front because parse skips its first
    // element.
    rest += arguments.mid(name.count(QLatin1Char(' ')) + 2);
    const QString usage = LoadString(2266, language).arg(name);
    // Has to follow the registration, since helpText lists only what the parser knows, and comes
    // before parse, so that a wrong option beside --help does not hide the help.
    if (helpAsked) {
        // Qt's own first line names the program only; the options follow its first blank line.
        return {{}, usage + QStringLiteral("\n\n") + parser.helpText().section(QStringLiteral("\n\n"), 1), kExitDone};
    }
    // parse reports a failure to its caller, where Qt's process would print the error and end the
    // program itself.
    if (!parser.parse(rest))
        return {{}, parser.errorText() + QLatin1Char('\n') + usage + QLatin1Char('\n'), kExitUsage};
    try {
        // Words behind a "--" end up here too: "scan -- --help" is refused for its positional
        // "--help".
        if (!parser.positionalArguments().isEmpty())
            throw Usage{LoadString(2224, language).arg(parser.positionalArguments().constFirst())};
        // A plan gives every device and every field; nothing is taken from beside it.
        if (options.command == CliCommand::ConfigureNetwork && parser.isSet(QStringLiteral("plan"))) {
            // Each name in the list has to be registered for this command, because Qt warns when
            // asked about an option it does not know.
            for (const QString& field : kPlanFields) {
                if (parser.isSet(field))
                    throw Usage{LoadString(2322, language).arg(QStringLiteral("--") + field)};
            }
        }
        // Table order also decides which of several bad values is reported: the first one met here
        // ends the loop. Options that were not given keep the values set before.
        for (const OptionRule& rule : rules) {
            if (parser.isSet(rule.option))
                rule.apply(options, parser.values(rule.option));
        }
        // A dry run opens no socket.
        if (options.command != CliCommand::Adapters && options.adapter.isEmpty() && !options.dryRun)
            throw Usage{LoadString(2216, language)};
        // Both options write `format`, where the later rule would silently win, so the parser is
        // asked instead. The command is tested first because --csv is registered for scan alone.
        if (options.command == CliCommand::Scan && parser.isSet(kJson) && parser.isSet(kCsv))
            throw Usage{LoadString(2221, language)};
        // An empty `fields` means that --fields was not given: a split yields at least one name,
        // and Fields refuses unknown ones.
        if ((options.format == OutputFormat::Json || options.watch) && (!options.fields.isEmpty() || !options.header))
            throw Usage{LoadString(2374, language)};
        if ((options.command == CliCommand::ConfigureNetwork || options.command == CliCommand::ConfigureWireless)
            && options.macs.empty())
            throw Usage{LoadString(2222, language)};
        // Checked after the rules ran, so --server and --remote-management may stand in either
        // order.
        if (options.command == CliCommand::ConfigureNetwork && parser.isSet(QStringLiteral("server"))
            && !options.network.remoteEnabled)
            throw Usage{LoadString(2223, language)};
        // One address on several devices is an address conflict on the whole segment.
        const size_t devices = std::set<MacAddress>(options.macs.begin(), options.macs.end()).size();
        // `devices` counts distinct addresses, so one device given twice counts as 1 and passes. A
        // plan carries an address for each device and is exempt; --same-address is the user's
        // explicit leave.
        if (options.command == CliCommand::ConfigureNetwork && options.plan.empty() && devices > 1
            && !options.sameAddress)
            throw Usage{LoadString(2287, language).arg(devices).arg(options.network.ip)};
    } catch (const Usage& usageError) {
        return {{},
                usageError.error + QLatin1Char('\n') + (usageError.showUsage ? usage + QLatin1Char('\n') : QString()),
                kExitUsage};
    }
    return {options, {}, kExitDone};
}
