#include "app/CTolverinBootloaderToolApp.h"

#include "BuildConfig.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/QtMessageBox.h"

#include <QApplication>

int CTolverinBootloaderToolApp::InitInstance()
{
    QApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
    QApplication::setApplicationDisplayName(DialogTemplate::Load(102).caption);
    InstallQtMessageBoxes();

    SystemAdapterSource adapterSource;
    CTolverinBootloaderToolDlg mainWindow(adapterSource);
    mainWindow.DoModal();
    return 0;
}
