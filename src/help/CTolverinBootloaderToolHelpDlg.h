#pragma once
#include "platform/TemplatePage.h"

// The "Help" page (template 134).
class CTolverinBootloaderToolHelpDlg : public TemplatePage {
    Q_OBJECT
public:
    CTolverinBootloaderToolHelpDlg();
};
