#pragma once
#include "platform/StringTable.h"

// The application object: runs the main window modally; the program ends when it closes.
class CTolverinBootloaderToolApp {
public:
    // Everything the tool shows is in `language`.
    explicit CTolverinBootloaderToolApp(UiLanguage language)
        : language(language)
    {
    }

    // Returns the process exit status.
    int InitInstance();

private:
    const UiLanguage language;
};
