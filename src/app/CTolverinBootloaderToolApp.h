#pragma once

// The application object: runs the main window modally; the program ends when it closes.
class CTolverinBootloaderToolApp {
public:
    // Returns the process exit status.
    int InitInstance();
};
