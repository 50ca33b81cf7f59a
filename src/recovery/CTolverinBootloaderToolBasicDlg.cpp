#include "recovery/CTolverinBootloaderToolBasicDlg.h"

CTolverinBootloaderToolBasicDlg::CTolverinBootloaderToolBasicDlg()
    : TemplatePage(130)
{
}
