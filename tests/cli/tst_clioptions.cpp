// The command line's arguments: what each one turns into, what is refused as bad usage, and
// the settings texts, which must be the Config dialogs' own for the same choices.
#include "cli/CliAdapters.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Turns a row's command line into the list a program gets at start: the program name first, then
// the words between spaces. "scan --json" becomes three entries; an empty line leaves just the
// name. There is no quoting, so a value with a space in it, a file path included, would arrive as
// two arguments.
QStringList Arguments(const QString& line)
{
    return QStringList{QStringLiteral("halvane-device-cli")} + line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Reads an expected settings text from the test data directory. A file that can't be opened gives
// an empty string instead of a failure here, so the caller has to check for that; settingsTexts()
// does.
QString Golden(const char* name)
{
    // The macro is joined to "/" by the compiler, so the build has to define it as a quoted string
    // literal, not a bare path.
    QFile file(QStringLiteral(HALVANE_TEST_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot of the same name without the ending. The column names in the _data slot must match the
// QFETCH names in the test, and the types must agree, or the fetch fails at run time.
class CliOptionsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is a command line and a fragment that the refusal has to contain. Fragments are
    // kept to the telling part, so wording around them may change without touching the rows.
    void badUsage_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("says");
        QTest::newRow("nothing") << QString() << QStringLiteral("Usage:");
        QTest::newRow("unknown command") << QStringLiteral("probe") << QStringLiteral("Unknown command: probe");
        // The command here is two words, and the refusal has to name both; the valid --adapter and
        // --mac leave the command as the sole fault.
        QTest::newRow("configure what") << QStringLiteral("configure radio --adapter a --mac 00:11:22:33:44:55")
                                        << QStringLiteral("Unknown command: configure radio");
        QTest::newRow("no adapter") << QStringLiteral("scan") << QStringLiteral("--adapter NAME");
        QTest::newRow("unknown option") << QStringLiteral("scan --adapter a --fast") << QStringLiteral("fast");
        // recover takes --once, as defaultsAndChoices() shows, so this row checks that options are
        // judged per command and not against one common list.
        QTest::newRow("option of another command")
            << QStringLiteral("scan --adapter a --once") << QStringLiteral("once");
        QTest::newRow("both formats") << QStringLiteral("scan --adapter a --json --csv")
                                      << QStringLiteral("--json and --csv");
        QTest::newRow("stray argument") << QStringLiteral("scan --adapter a now")
                                        << QStringLiteral("Unexpected argument: now");
        // The colon and space are part of the fragment so that it matches the refused value at the
        // end of a message, not just any zero in the text.
        QTest::newRow("zero seconds") << QStringLiteral("scan --adapter a --timeout 0") << QStringLiteral(": 0");
        QTest::newRow("not seconds") << QStringLiteral("scan --adapter a --timeout 5s") << QStringLiteral(": 5s");
        QTest::newRow("no device") << QStringLiteral("configure network --adapter a") << QStringLiteral("--mac");
        QTest::newRow("bad MAC") << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44")
                                 << QStringLiteral("Not a MAC address: 00:11:22:33:44");
        QTest::newRow("bad address") << QStringLiteral(
            "configure network --adapter a --mac 00:11:22:33:44:55 --ip 10.0.0")
                                     << QStringLiteral("Not an IPv4 address: 10.0.0");
        // 0xc0 is 192 in hexadecimal, and some C library address parsers would read this as
        // 192.168.1.1. Here only decimal octets count as an address.
        QTest::newRow("hex address") << QStringLiteral(
            "configure network --adapter a --mac 00:11:22:33:44:55 --gateway 0xc0.168.1.1")
                                     << QStringLiteral("Not an IPv4 address: 0xc0.168.1.1");
        // Remote management is not mentioned at all here; the row further down switches it off
        // explicitly. Both have to be refused, so a check for "disable" alone would not be enough.
        QTest::newRow("server without remote management")
            << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --server s")
            << QStringLiteral("--server needs");
        // Remote management is enabled so that the line gets past the check of the rows for
        // --server without it, and the underscore in the name is what gets refused.
        QTest::newRow("server neither address nor host name")
            << QStringLiteral(
                   "configure network --adapter a --mac 00:11:22:33:44:55 --remote-management enable --server mgmt_1")
            << QStringLiteral("Neither an IPv4 address nor a host name: mgmt_1");
        // Dashes throughout or colons throughout are accepted; it is the change of separator
        // within one address that is refused.
        QTest::newRow("MAC with mixed separators")
            << QStringLiteral("configure network --adapter a --mac 00-11-22:33:44:55")
            << QStringLiteral("Not a MAC address: 00-11-22:33:44:55");
        QTest::newRow("unknown field") << QStringLiteral("scan --adapter a --fields mac,speed")
                                       << QStringLiteral("--fields takes one of: mac, ip, netmask, model");
        // adapters has its own field list: ssid, which scan accepts, is unknown here, and the
        // message has to list the fields of this command.
        QTest::newRow("an adapter's field unknown") << QStringLiteral("adapters --fields name,ssid")
                                                    << QStringLiteral("--fields takes one of: address, name, "
                                                                      "description, mac");
        QTest::newRow("fields of JSON") << QStringLiteral("scan --adapter a --json --fields mac")
                                        << QStringLiteral("--fields and --no-header are for the table and CSV");
        QTest::newRow("JSON without a header") << QStringLiteral("adapters --json --no-header")
                                               << QStringLiteral("--fields and --no-header are for the table and CSV");
        // No --json on this line: --watch by itself already rules out the header options, with the
        // same message as for JSON.
        QTest::newRow("JSON lines without a header")
            << QStringLiteral("scan --adapter a --watch --no-header")
            << QStringLiteral("--fields and --no-header are for the table and CSV");
        // After a bare "--" nothing is an option any more, so --help counts as a stray argument
        // and doesn't ask for help.
        QTest::newRow("help after the options end")
            << QStringLiteral("scan --adapter a -- --help") << QStringLiteral("Unexpected argument: --help");
        // An unknown command wins over a request for help, whereas a bad option value does not;
        // helpAndVersion_data() has the rows for the latter.
        QTest::newRow("help of an unknown command")
            << QStringLiteral("probe --help") << QStringLiteral("Unknown command: probe");
        QTest::newRow("server with remote management off") << QStringLiteral(
            "configure network --adapter a --mac 00:11:22:33:44:55 --remote-management disable --server s")
                                                           << QStringLiteral("--server needs");
        // Without --ip both devices would get the default address, 192.168.255.10. The MACs must
        // differ for this refusal: the same MAC twice counts as one device and is accepted in
        // defaultsAndChoices().
        QTest::newRow("one address for several devices")
            << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --mac 00:11:22:33:44:56")
            << QStringLiteral(
                   "All 2 devices would get the IP address 192.168.255.10 and conflict; give --same-address");
        // The expected text is the clash between the options, not a failure to read plan.csv,
        // which this test doesn't create.
        QTest::newRow("a plan and a device named beside it")
            << QStringLiteral("configure network --adapter a --plan plan.csv --mac 00:11:22:33:44:55")
            << QStringLiteral("--plan cannot be used with --mac");
        QTest::newRow("a plan and a field beside it")
            << QStringLiteral("configure network --adapter a --plan plan.csv --gateway 10.0.0.1")
            << QStringLiteral("--plan cannot be used with --gateway");
        QTest::newRow("a plan that cannot be read")
            << QStringLiteral("configure network --adapter a --plan /nonexistent/plan.csv")
            << QStringLiteral("The plan /nonexistent/plan.csv cannot be read");
        QTest::newRow("a plan for wireless settings")
            << QStringLiteral("configure wireless --adapter a --plan plan.csv") << QStringLiteral("plan");
        // The fragment stops at 15 but the list doesn't: settingsTexts_data() has a line with a
        // power of 20 that is accepted.
        QTest::newRow("power not offered")
            << QStringLiteral("configure wireless --adapter a --mac 00:11:22:33:44:55 --tx-power 2")
            << QStringLiteral("--tx-power takes one of: 1, 3, 6, 9, 12, 15");
        QTest::newRow("bandwidth not offered")
            << QStringLiteral("configure wireless --adapter a --mac 00:11:22:33:44:55 --bandwidth 80")
            << QStringLiteral("--bandwidth takes one of: 20, 20/40, 40");
    }
    // A refusal leaves the options empty, sets the usage exit status and puts its reason in the
    // text. The language is fixed to English because the fragments are English.
    void badUsage()
    {
        QFETCH(QString, line);
        QFETCH(QString, says);
        const ParsedCommandLine parsed = ParseCommandLine(Arguments(line), UiLanguage::English);
        QVERIFY(!parsed.options);
        // QCOMPARE wants the same type on both sides, hence the cast of the constant to int.
        QCOMPARE(parsed.exitCode, int(kExitUsage));
        QVERIFY2(parsed.text.contains(says), qPrintable(parsed.text));
    }

    // --help and --version wherever they stand, whatever else the line holds; help after a
    // command is that command's, without one the list of commands.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("startsWith");
        QTest::addColumn<QString>("says");
        // The version is matched up to the major number, so a new minor release doesn't break the
        // rows.
        const QString version = QStringLiteral("halvane-device-cli 1.");
        const QString commands = QStringLiteral("Usage: halvane-device-cli COMMAND");
        // The last column is empty for the version rows. Any text contains an empty string, so for
        // them the check of the beginning is the one that counts.
        QTest::newRow("version") << QStringLiteral("--version") << version << QString();
        QTest::newRow("version after a command") << QStringLiteral("scan --version") << version << QString();
        // "nonsense" would be refused as a MAC address, but the request for the version has to be
        // answered before that refusal.
        QTest::newRow("version after a bad option")
            << QStringLiteral("configure network --adapter a --mac nonsense --version") << version << QString();
        QTest::newRow("help") << QStringLiteral("--help") << commands << QStringLiteral("man halvane-device-cli");
        QTest::newRow("help names the exit statuses")
            << QStringLiteral("-h") << commands << QStringLiteral("2 bad usage");
        // configure is not a complete command without network or wireless, so its help is the
        // general list of commands.
        QTest::newRow("help of configure alone")
            << QStringLiteral("configure --help") << commands << QStringLiteral("configure network|wireless");
        QTest::newRow("help at the end") << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 -h")
                                         << QStringLiteral("Usage: halvane-device-cli configure network [options]")
                                         << QStringLiteral("--server <ADDRESS|HOST>");
        // Two faults stand on this line, a timeout of zero and no adapter, and neither may keep
        // the help from being shown.
        QTest::newRow("help beside a bad value")
            << QStringLiteral("scan --timeout 0 --help") << QStringLiteral("Usage: halvane-device-cli scan [options]")
            << QStringLiteral("--adapter <NAME|ADDRESS|all>");
        QTest::newRow("help of adapters")
            << QStringLiteral("adapters --help") << QStringLiteral("Usage: halvane-device-cli adapters [options]")
            << QStringLiteral("--fields <LIST>");
    }
    // Empty options don't mean an error by themselves: help and version leave them empty too, but
    // with the exit status for success. A caller has to look at both to tell the cases apart.
    void helpAndVersion()
    {
        QFETCH(QString, line);
        QFETCH(QString, startsWith);
        QFETCH(QString, says);
        const ParsedCommandLine parsed = ParseCommandLine(Arguments(line), UiLanguage::English);
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exitCode, int(kExitDone));
        QVERIFY2(parsed.text.startsWith(startsWith), qPrintable(parsed.text));
        QVERIFY2(parsed.text.contains(says), qPrintable(parsed.text));
    }

    // The prose is translated while the program name, the command and the option names with their
    // placeholders stay as they are. The missing --once shows that the help lists the options of
    // its own command.
    void commandHelpInChinese()
    {
        const ParsedCommandLine help = ParseCommandLine(Arguments(QStringLiteral("scan --help")), UiLanguage::Chinese);
        QCOMPARE(help.exitCode, int(kExitDone));
        // The colon after the first word is the full-width one, so an ASCII colon in the
        // translation would fail here.
        QVERIFY2(help.text.startsWith(QStringLiteral("用法：halvane-device-cli scan")), qPrintable(help.text));
        QVERIFY(help.text.contains(QStringLiteral("--password-env <VARIABLE>")));
        QVERIFY(!help.text.contains(QStringLiteral("--once")));
    }

    // Accepted lines, one after another, each parsed into the same variable. Several of them are
    // the counterpart of a refusal in badUsage_data(), so a rule changed in one place usually has
    // to be changed in the other.
    void defaultsAndChoices()
    {
        ParsedCommandLine parsed =
            ParseCommandLine(Arguments(QStringLiteral("scan --adapter vpc")), UiLanguage::English);
        // QVERIFY returns from the test when it fails, so the options are never dereferenced below
        // while empty. Each later parse needs the same check first.
        QVERIFY(parsed.options);
        QCOMPARE(parsed.options->adapter, QStringLiteral("vpc"));
        QCOMPARE(parsed.options->user, QStringLiteral("admin"));
        QCOMPARE(parsed.options->timeoutSeconds, 30);
        QCOMPARE(int(parsed.options->format), int(OutputFormat::Text));

        parsed = ParseCommandLine(
            Arguments(QStringLiteral("recover --adapter 10.0.0.1 --mac 00:1A:2B:3C:4D:5E --once --json")),
            UiLanguage::English);
        QVERIFY(parsed.options);
        // The default timeout depends on the command: 30 for scan, 0 for recover. Zero can't be
        // asked for on a scan line, where --timeout 0 is bad usage.
        QCOMPARE(parsed.options->timeoutSeconds, 0);
        QVERIFY(parsed.options->once);
        QCOMPARE(parsed.options->macs.size(), size_t(1));
        // Text() gives lower case with colons, however the address was typed.
        QCOMPARE(parsed.options->macs[0].Text(), QStringLiteral("00:1a:2b:3c:4d:5e"));

        parsed = ParseCommandLine(
            Arguments(QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --mac 00:11:22:33:44:56 "
                                     "--same-address")),
            UiLanguage::English);
        QVERIFY(parsed.options);
        QCOMPARE(parsed.options->macs.size(), size_t(2));
        QVERIFY(parsed.options->sameAddress);
        // MACs as Windows and switches print them are the same devices.
        parsed = ParseCommandLine(
            Arguments(QStringLiteral("configure network --adapter a --mac 00-1A-2b-3c-4d-5e --mac 001a.2b3c.4d5f "
                                     "--same-address")),
            UiLanguage::English);
        // One address with dashes and mixed case, one in dotted groups of four digits. They differ
        // in the last octet, 5e and 5f, so the comparison also proves the order and that neither
        // was dropped as a duplicate.
        QVERIFY2(parsed.options, qPrintable(parsed.text));
        // The parentheses around the vector are needed: the preprocessor would otherwise split the
        // macro's argument at the commas inside the braces.
        QCOMPARE(parsed.options->macs, (std::vector<MacAddress>{MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e),
                                                                MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f)}));
        // A server by its name goes out as given.
        parsed = ParseCommandLine(Arguments(QStringLiteral("configure network --mac 00:11:22:33:44:55 --dry-run "
                                                           "--remote-management enable --server nms.example.net")),
                                  UiLanguage::English);
        QVERIFY2(parsed.options, qPrintable(parsed.text));
        // The spaces around the colon belong to the settings format, so this search fails if the
        // text is written more compactly.
        QVERIFY(SettingsText(*parsed.options).contains(QStringLiteral("\"server\" : \"nms.example.net\"")));
        // The fields in the order named, the same field twice if asked for.
        parsed =
            ParseCommandLine(Arguments(QStringLiteral("scan --adapter a --csv --no-header --fields ssid,mac,ssid")),
                             UiLanguage::English);
        QVERIFY2(parsed.options, qPrintable(parsed.text));
        QVERIFY(!parsed.options->header);
        QCOMPARE(parsed.options->fields,
                 (QStringList{QStringLiteral("ssid"), QStringLiteral("mac"), QStringLiteral("ssid")}));
        // A dry run sends nothing, so it needs no adapter.
        parsed = ParseCommandLine(Arguments(QStringLiteral("configure wireless --mac 00:11:22:33:44:55 --dry-run")),
                                  UiLanguage::English);
        QVERIFY2(parsed.options, qPrintable(parsed.text));
        QVERIFY(parsed.options->dryRun);
        // One device named twice is still one address for one device.
        parsed = ParseCommandLine(
            Arguments(QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --mac 00:11:22:33:44:55")),
            UiLanguage::English);
        // There is no --same-address on this line, so it passes only because repeated MACs are
        // counted once when looking for a conflict.
        QVERIFY(parsed.options);
    }

    // Every choice gives the text the dialog gives for it (the dialogs' golden files).
    void settingsTexts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("golden");
        // The golden files are read while the rows are built; a missing one shows up later, in
        // settingsTexts(), as an empty column.
        QTest::newRow("network, defaults") << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55")
                                           << Golden("config-network-defaults.json");
        QTest::newRow("network, every field")
            << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --gateway 192.168.255.1 --dns "
                              "192.168.255.1 --remote-management enable --server 192.168.255.2")
            << Golden("config-network-full.json");
        // Zero-padded octets are decimal: 010 is ten, not octal eight.
        QTest::newRow("network, every field zero-padded")
            << QStringLiteral("configure network --adapter a --mac 00:11:22:33:44:55 --ip 192.168.255.010 --netmask "
                              "255.255.255.000 --gateway 192.168.255.001 --dns 192.168.255.001 --remote-management "
                              "enable --server 192.168.255.2")
            << Golden("config-network-full.json");
        QTest::newRow("wireless, chosen")
            << QStringLiteral("configure wireless --adapter a --mac 00:11:22:33:44:55 --tx-power 20 --bandwidth 20/40 "
                              "--distance 3000")
            << Golden("config-wireless-chosen.json");
        QTest::newRow("wireless, nothing modified")
            << QStringLiteral("configure wireless --adapter a --mac 00:11:22:33:44:55")
            << Golden("config-wireless-unchanged.json");
    }
    // Compares the whole text, spacing and line ends included. Both interface languages have to
    // give the same bytes, because the text is meant for the device and must not pick up
    // translated words.
    void settingsTexts()
    {
        QFETCH(QString, line);
        QFETCH(QString, golden);
        // Stops at a missing or unreadable golden file, so that this is not mistaken for a
        // difference in the settings.
        QVERIFY(!golden.isEmpty());
        for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
            const ParsedCommandLine parsed = ParseCommandLine(Arguments(line), language);
            QVERIFY2(parsed.options, qPrintable(parsed.text));
            QCOMPARE(SettingsText(*parsed.options), golden);
        }
    }

    // A plan's devices come in the file's order, each with its own text; a refused plan is
    // bad usage that names the file and the line, without the usage line after it.
    void plan()
    {
        // The path goes into a line that Arguments() splits at spaces, so this test needs a
        // temporary directory without a space in its path. The file is deleted when the object
        // goes out of scope.
        QTemporaryFile file;
        // The unique name is made on opening; fileName() has nothing to offer before that.
        QVERIFY(file.open());
        // The device ending in 02 comes before 01, so that sorted order and file order differ. The
        // second device has an empty gateway cell.
        file.write("mac,ip,netmask,gateway\n00:11:22:33:44:02,10.0.0.2,255.255.255.0,10.0.0.254\n"
                   "00:11:22:33:44:01,10.0.0.1,255.255.255.0,\n");
        // The parser opens the file by its name, and without the flush it could find the rows
        // still in this object's buffer.
        file.flush();
        ParsedCommandLine parsed =
            ParseCommandLine(Arguments(QStringLiteral("configure network --plan %1 --dry-run").arg(file.fileName())),
                             UiLanguage::English);
        QVERIFY2(parsed.options, qPrintable(parsed.text));
        QCOMPARE(parsed.options->macs, (std::vector<MacAddress>{*MacAddress::Parse(u"00:11:22:33:44:02"),
                                                                *MacAddress::Parse(u"00:11:22:33:44:01")}));
        // The map has an order of its own, by address; the plan's order is kept in macs, which is
        // why the texts are looked up through it below.
        const std::map<MacAddress, QString> texts = SettingsTexts(*parsed.options);
        QCOMPARE(texts.size(), size_t(2));
        QVERIFY(texts.at(parsed.options->macs[0]).contains(QStringLiteral("\"gateway\" : \"10.0.0.254\"")));
        // An empty cell leaves the key out altogether; it is not sent as an empty string.
        QVERIFY(!texts.at(parsed.options->macs[1]).contains(QStringLiteral("gateway")));

        file.write("00:11:22:33:44:02,10.0.0.3,255.255.255.0,\n");
        file.flush();
        // Each pair holds the language and the whole message expected in it, with %1 for the path,
        // which is known only at run time.
        for (const auto& [language, says] :
             {std::pair(
                  UiLanguage::English,
                  QStringLiteral("The plan %1, line 4: The MAC address 00:11:22:33:44:02 is on line 2 already.\n")),
              std::pair(UiLanguage::Chinese,
                        QStringLiteral("地址计划 %1 第 4 行：MAC地址 00:11:22:33:44:02 已在第 2 行出现。\n"))}) {
            parsed = ParseCommandLine(
                Arguments(QStringLiteral("configure network --adapter a --plan %1").arg(file.fileName())), language);
            QVERIFY(!parsed.options);
            QCOMPARE(parsed.exitCode, int(kExitUsage));
            // Compared as a whole, unlike in badUsage(), since a search for a fragment would not
            // notice a usage line added after the message.
            QCOMPARE(parsed.text, says.arg(file.fileName()));
        }
    }

    // A plan past its bound is refused by its size, named with the file and the bound, with
    // no line; only one byte more than the bound is read, so an endless source ends too.
    void planTooLarge_data()
    {
        QTest::addColumn<QString>("file");
        // An empty name tells the test to write the file itself; a row with a name is used as it
        // stands.
        QTest::newRow("16 MiB of line feeds") << QString();
        // A device has no useful size to ask for beforehand, so a check of the file size alone
        // would not do for this row. It needs a system that has /dev/zero.
        QTest::newRow("an endless source") << QStringLiteral("/dev/zero");
    }
    void planTooLarge()
    {
        QFETCH(QString, file);
        // Declared outside the if so that the file still exists when the command line is parsed.
        QTemporaryFile large;
        if (file.isEmpty()) {
            QVERIFY(large.open());
            // 16 MiB is four times the bound. The result is compared with the full size because a
            // short write, on a full disk for instance, could leave a file that is small enough to
            // be refused for another reason.
            QVERIFY(large.write(QByteArray(16 * 1024 * 1024, '\n')) == 16 * 1024 * 1024);
            large.flush();
            file = large.fileName();
        }
        const ParsedCommandLine parsed = ParseCommandLine(
            Arguments(QStringLiteral("configure network --plan %1 --dry-run").arg(file)), UiLanguage::English);
        QVERIFY(!parsed.options);
        QCOMPARE(parsed.exitCode, int(kExitUsage));
        // 4 MiB is 4,194,304 bytes, which for 30,000 devices leaves about 139 bytes a line.
        QCOMPARE(parsed.text, QStringLiteral("The plan %1 is larger than 4 MiB, the most a plan may hold (30,000 "
                                             "devices take less).\n")
                                  .arg(file));
    }

    // "Default" is a distance of its own, sent as the dialog sends it.
    void defaultDistance()
    {
        const ParsedCommandLine parsed = ParseCommandLine(
            Arguments(QStringLiteral("configure wireless --adapter a --mac 00:11:22:33:44:55 --distance default")),
            UiLanguage::English);
        QVERIFY(parsed.options);
        // The option is typed in lower case and the device gets it with a capital, so the value is
        // mapped and not passed through.
        QVERIFY(SettingsText(*parsed.options).contains(QStringLiteral("\"distance\" : \"Default\"")));
    }

    // --adapter names an adapter, or gives an address one holds, zero-padded or not.
    void adapterChosen_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("interfaceIndex"); // 0: none
        QTest::newRow("name") << QStringLiteral("eth1") << 3;
        QTest::newRow("address") << QStringLiteral("10.213.0.1") << 2;
        QTest::newRow("zero-padded address") << QStringLiteral("010.213.000.001") << 2;
        QTest::newRow("octal would be another address") << QStringLiteral("012.213.0.1") << 0;
        QTest::newRow("dotted name, not an address") << QStringLiteral("br.10") << 4;
        QTest::newRow("unknown") << QStringLiteral("10.213.0.9") << 0;
    }
    void adapterChosen()
    {
        QFETCH(QString, given);
        QFETCH(int, interfaceIndex);
        // The interface indexes start at 2 and so differ from the positions in the list, which
        // means that a position returned by mistake would not pass.
        const std::vector<Adapter> entries{{2, QStringLiteral("10.213.0.1"), QStringLiteral("eth0"), {}, {}},
                                           {3, QStringLiteral("10.214.0.1"), QStringLiteral("eth1"), {}, {}},
                                           {4, QStringLiteral("10.215.0.1"), QStringLiteral("br.10"), {}, {}}};
        const std::optional<Adapter> chosen = ChooseAdapter(entries, given);
        // Zero can stand for no adapter because none of the entries has that index.
        QCOMPARE(chosen ? chosen->interfaceIndex : 0, interfaceIndex);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliOptionsTest)
#include "tst_clioptions.moc"
