#pragma once
#include "platform/Diagnostics.h"
#include "platform/LinkLauncher.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "widgets/SaveFile.h"

// What the window and its pages are handed through their constructors: the interface
// language, and where messages, diagnostics, opened links and file questions go. The
// application passes the real ones; tests pass recorders.
struct AppContext {
    UiLanguage language;
    MessageBoxes& messages;
    Diagnostics& diagnostics;
    LinkLauncher& links;
    FileAsker& files;
};
