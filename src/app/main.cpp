#include "app/CTolverinBootloaderToolApp.h"
#include "platform/CoreDumps.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool haveDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // The Recovery and Scan pages hold a password from its first keystroke.
    KeepOutOfCoreDumps();
    if (!haveDisplay()) {
        std::fprintf(stderr, "halvane-device-tool: no display to open the window on (DISPLAY is not set); "
                             "start it from a desktop session.\n");
        return 1;
    }
    QApplication application(argc, argv);
    CTolverinBootloaderToolApp theApp(languageFromEnvironment());
    return theApp.InitInstance();
}
