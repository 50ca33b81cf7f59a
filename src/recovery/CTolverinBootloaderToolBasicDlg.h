#pragma once
#include "platform/TemplatePage.h"

#include <netinet/in.h>

// The "Recovery Mode" page (template 130).
class CTolverinBootloaderToolBasicDlg : public TemplatePage {
    Q_OBJECT
public:
    CTolverinBootloaderToolBasicDlg();

    // Written by the main window when the user picks an adapter; read at Start.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    int hasBindAddress = 0;
};
