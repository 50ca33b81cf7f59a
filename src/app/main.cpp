#include "BuildConfig.h"
#include "app/CTolverinBootloaderToolApp.h"
#include "platform/CoreDumps.h"
#include "platform/StringTable.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool haveDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value)
            return true;
    }
    return false;
}

// --help or --version anywhere before a "--", as other programs take them.
bool Asked(int argc, char* argv[], const char* option)
{
    for (int index = 1; index < argc && std::strcmp(argv[index], "--") != 0; ++index) {
        if (std::strcmp(argv[index], option) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // The Recovery and Scan pages hold a password from its first keystroke.
    KeepOutOfCoreDumps();
    // Answered before any display is looked for, so that they work over ssh and in scripts.
    if (Asked(argc, argv, "--version")) {
        std::printf("halvane-device-tool %s\n", kVersionText);
        return 0;
    }
    if (Asked(argc, argv, "--help") || Asked(argc, argv, "-h")) {
        std::fputs(LoadString(2380, languageFromEnvironment()).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!haveDisplay()) {
        std::fprintf(stderr, "halvane-device-tool: no display to open the window on (DISPLAY is not set); "
                             "start it from a desktop session.\n");
        return 1;
    }
    QApplication application(argc, argv);
    CTolverinBootloaderToolApp theApp(languageFromEnvironment());
    return theApp.InitInstance();
}
