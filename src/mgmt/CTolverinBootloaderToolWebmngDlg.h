#pragma once
#include "app/AdapterList.h"
#include "platform/TemplatePage.h"

#include <netinet/in.h>

// The "Scan Device" page (template 140).
class CTolverinBootloaderToolWebmngDlg : public TemplatePage {
    Q_OBJECT
public:
    CTolverinBootloaderToolWebmngDlg();

    // Written by the main window when the user picks an adapter; read at Scan.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    MacBytes bindMac{};
    int hasBindAddress = 0;
};
