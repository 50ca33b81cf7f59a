#include "app/CTolverinBootloaderToolApp.h"

#include "BuildConfig.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/QtMessageBox.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int CTolverinBootloaderToolApp::InitInstance()
{
    QApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
    // The boxes carry the main window's title themselves: an application display name would
    // also be appended to the title of every window that does not already end with it.
    InstallQtMessageBoxes(DialogTemplate::Load(102).caption);
    // Qt's own dialogs and menus (the file dialog, an edit's context menu) speak the
    // interface's language too, where Qt's translations are installed.
    QTranslator qtTexts;
    if (uiLanguage() == UiLanguage::Chinese &&
        qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    SystemAdapterSource adapterSource;
    CTolverinBootloaderToolDlg mainWindow(adapterSource);
    mainWindow.DoModal();
    return 0;
}
