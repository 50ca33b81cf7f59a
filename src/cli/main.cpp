// halvane-device-cli: the scan, the settings push and the recovery of the window, from a
// terminal and from scripts. It links the core only and needs no display.
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/Password.h"
#include "platform/CoreDumps.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    KeepOutOfCoreDumps();
    QCoreApplication application(argc, argv);
    const UiLanguage language = languageFromEnvironment();
    // Qt's own texts (the option parser's errors) in the same language, where installed.
    QTranslator qtTexts;
    if (language == UiLanguage::Chinese
        && qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const ParsedCommandLine parsed = ParseCommandLine(QCoreApplication::arguments(), language);
    if (!parsed.options) {
        (parsed.exitCode == kExitDone ? out : err) << parsed.text;
        return parsed.exitCode;
    }
    const CliOptions& options = *parsed.options;
    StderrMessageBoxes messages;
    StderrDiagnostics diagnostics;
    CliStreams io{out,      err,         ::isatty(STDERR_FILENO) == 1, language,
                  messages, diagnostics, ::isatty(STDOUT_FILENO) == 1};
    Interrupts::Instance();

    // Nothing is sent, so no adapter is looked at and no password read.
    if (options.dryRun)
        return RunDryRun(options, io);
    SystemAdapterSource system(diagnostics);
    if (options.command == CliCommand::Adapters)
        return RunAdapters(options, system, io);

    const std::vector<Adapter> listed = ListAdapters(system, diagnostics);
    const std::optional<Adapter> adapter = ChooseAdapter(listed, options.adapter);
    // Scan and links may run on every adapter at once; the other commands take one.
    const bool severalAdapters = options.command == CliCommand::Scan || options.command == CliCommand::Links;
    const std::vector<Adapter> adapters = ChooseAdapters(listed, options.adapter);
    if (severalAdapters ? adapters.empty() : !adapter) {
        err << LoadString(2225, language).arg(options.adapter) << '\n';
        return kExitUsage;
    }
    QString error;
    const std::optional<QString> password =
        ReadPassword(options.passwordFile, options.passwordVariable, language, &error);
    if (!password) {
        // Ended at the prompt: the shell's code for a command that a signal ended.
        if (Interrupts::Instance().Raised())
            return 128 + Interrupts::Instance().Signal();
        err << error << '\n';
        return kExitUsage;
    }
    switch (options.command) {
    case CliCommand::Scan:
        return RunScan(options, adapters, *password, io);
    case CliCommand::ConfigureNetwork:
    case CliCommand::ConfigureWireless:
        return RunConfigure(options, *adapter, *password, io);
    case CliCommand::Recover:
        return RunRecover(options, *adapter, *password, io);
    case CliCommand::Links:
        return RunLinks(options, adapters, *password, io);
    case CliCommand::Adapters:
        break;
    }
    return kExitDone;
}
