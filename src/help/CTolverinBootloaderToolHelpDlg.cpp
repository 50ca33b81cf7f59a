#include "help/CTolverinBootloaderToolHelpDlg.h"

CTolverinBootloaderToolHelpDlg::CTolverinBootloaderToolHelpDlg()
    : TemplatePage(134)
{
}
