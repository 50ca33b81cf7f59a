#include "app/CTolverinBootloaderToolApp.h"

#include "BuildConfig.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/QtMessageBox.h"

#include <QApplication>

int CTolverinBootloaderToolApp::InitInstance()
{
    QApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
    // The boxes carry the main window's title themselves: an application display name would
    // also be appended to the title of every window that does not already end with it.
    InstallQtMessageBoxes(DialogTemplate::Load(102).caption);

    SystemAdapterSource adapterSource;
    CTolverinBootloaderToolDlg mainWindow(adapterSource);
    mainWindow.DoModal();
    return 0;
}
