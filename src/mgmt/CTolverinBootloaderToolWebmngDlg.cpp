#include "mgmt/CTolverinBootloaderToolWebmngDlg.h"

CTolverinBootloaderToolWebmngDlg::CTolverinBootloaderToolWebmngDlg()
    : TemplatePage(140)
{
}
