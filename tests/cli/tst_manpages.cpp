// Each command's --help and its man page's SYNOPSIS name the same options with the same
// value names, so that neither can gain or lose an option alone; the top-level help lists
// the page's exit statuses; and the window program answers --help and --version without a
// display.
#include "cli/CliOptions.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

// The SYNOPSIS of a man page as groff sets it, one line per synopsis, unbroken.
QStringList Synopsis(const QString& page)
{
    QProcess groff;
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-rLL=3000n"),
                 QStringLiteral("-rHY=0"), QStringLiteral("-P-cbou"), QStringLiteral(HALVANE_MAN_DIR "/") + page});
    if (!groff.waitForFinished(20000) || groff.exitCode() != 0)
        return {};
    const QString text = QString::fromUtf8(groff.readAllStandardOutput());
    QStringList lines =
        text.section(QStringLiteral("\nSYNOPSIS\n"), 1).section(QStringLiteral("\n\n"), 0, 0).split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

// "--option VALUE" (or "--option") for each option the text names.
QStringList Options(const QString& text, const QRegularExpression& option)
{
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        options << (match.captured(1) + QLatin1Char(' ') + match.captured(2)).trimmed();
    options.sort();
    options.removeDuplicates();
    return options;
}

// In a synopsis: an option after a blank, a bracket or a bar, and the word after it unless
// that is another option, a bar or a bracket.
const QRegularExpression kManOption(
    QStringLiteral("(?:^|[\\s\\[|])(-h|--[a-z][a-z-]*)(?:[ \\t]+([^-\\s\\[\\]|][^\\s\\[\\]]*))?"));
// In a help text: "  -h, --help" or "  --option <VALUE>" at the start of a line (a description
// that runs on is indented further).
const QRegularExpression kHelpOption(QStringLiteral("^  (?:(-h), )?(--[a-z-]+)(?: <([^>]+)>)?"),
                                     QRegularExpression::MultilineOption);

QStringList HelpOptions(const QString& help)
{
    QStringList options;
    for (const QRegularExpressionMatch& match : kHelpOption.globalMatch(help)) {
        if (!match.captured(1).isEmpty())
            options << match.captured(1);
        options << (match.captured(2) + QLatin1Char(' ') + match.captured(3)).trimmed();
    }
    options.sort();
    return options;
}

// The window program as it starts where there is no display.
struct Run {
    int exitCode = -1;
    QString out;
};
Run Window(const QStringList& arguments, const QString& language)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), language);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(HALVANE_TOOL), arguments);
    if (!process.waitForFinished(20000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class ManPagesTest : public QObject {
    Q_OBJECT
private slots:
    void commandsMatchTheirHelp_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"adapters", "scan", "configure network", "configure wireless", "recover", "links"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }
    void commandsMatchTheirHelp()
    {
        QFETCH(QString, command);
        const QStringList synopsis = Synopsis(QStringLiteral("halvane-device-cli.1"));
        QVERIFY2(!synopsis.isEmpty(), "groff could not set the man page");
        // The command's own lines, and those of every command (help and version).
        QString lines;
        for (const QString& line : synopsis) {
            if (line.startsWith(QStringLiteral("halvane-device-cli ") + command + QLatin1Char(' '))
                || line.startsWith(QStringLiteral("halvane-device-cli [COMMAND] ")))
                lines += line + QLatin1Char('\n');
        }
        const ParsedCommandLine help =
            ParseCommandLine(QStringList{QStringLiteral("halvane-device-cli")} + command.split(u' ')
                                 + QStringList{QStringLiteral("--help")},
                             UiLanguage::English);
        QCOMPARE(help.exitCode, int(kExitDone));
        QCOMPARE(Options(lines, kManOption), HelpOptions(help.text));
    }

    // The statuses the top-level help lists, in either language, are those of the man page's
    // EXIT STATUS: a script's author reads one or the other.
    void exitStatusesMatchTheManPage_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("English") << UiLanguage::English;
        QTest::newRow("Chinese") << UiLanguage::Chinese;
    }
    void exitStatusesMatchTheManPage()
    {
        QFETCH(UiLanguage, language);
        QFile page(QStringLiteral(HALVANE_MAN_DIR "/halvane-device-cli.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString section = QString::fromUtf8(page.readAll())
                                    .section(QStringLiteral("\n.SH EXIT STATUS\n"), 1)
                                    .section(QStringLiteral("\n.SH "), 0, 0);
        QStringList manStatuses;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("^\\.TP\n\\.B (\\d+)$"), QRegularExpression::MultilineOption)
                 .globalMatch(section))
            manStatuses << match.captured(1);

        const ParsedCommandLine help =
            ParseCommandLine({QStringLiteral("halvane-device-cli"), QStringLiteral("--help")}, language);
        // The paragraph whose heading is followed by status 0; each status starts an item of
        // its list or a line.
        const QStringList paragraphs = help.text.split(QStringLiteral("\n\n"));
        const auto list = std::find_if(paragraphs.begin(), paragraphs.end(), [](const QString& paragraph) {
            return paragraph.contains(QRegularExpression(QStringLiteral("^[^\n]+[:：] ?0 ")));
        });
        QVERIFY(list != paragraphs.end());
        QStringList helpStatuses;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("(?:[:：,，]\\s*|\n)(\\d+) ")).globalMatch(*list))
            helpStatuses << match.captured(1);

        QVERIFY(manStatuses.size() >= 5);
        QCOMPARE(helpStatuses, manStatuses);
    }

    // The window's help in the user's language, its version the command line's, both without a
    // display; its man page names the same options.
    void windowProgram_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("startsWith");
        const QString version =
            ParseCommandLine({QStringLiteral("halvane-device-cli"), QStringLiteral("--version")}, UiLanguage::English)
                .text.replace(QStringLiteral("-cli"), QStringLiteral("-tool"));
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QStringLiteral("C.UTF-8")
                              << QStringLiteral("Usage: halvane-device-tool [--help | --version]\n");
        QTest::newRow("help in Chinese") << QStringList{QStringLiteral("-h")} << QStringLiteral("zh_CN.UTF-8")
                                         << QStringLiteral("用法：halvane-device-tool");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QStringLiteral("C.UTF-8") << version;
        QTest::newRow("version after another argument")
            << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--version")}
            << QStringLiteral("C.UTF-8") << version;
    }
    void windowProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(QString, startsWith);
        const Run run = Window(arguments, language);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(startsWith), qPrintable(run.out));
        if (!arguments.contains(QStringLiteral("--version")))
            QCOMPARE(HelpOptions(run.out),
                     Options(Synopsis(QStringLiteral("halvane-device-tool.1")).join(u'\n'), kManOption));
    }
};

QTEST_GUILESS_MAIN(ManPagesTest)
#include "tst_manpages.moc"
