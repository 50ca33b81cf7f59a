#include "app/CTolverinBootloaderToolApp.h"

#include "BuildConfig.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/StringTable.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int CTolverinBootloaderToolApp::InitInstance()
{
    QApplication::setOrganizationName(QString::fromUtf8(kCompanyName));
    // The boxes carry the main window's title themselves: an application display name would
    // also be appended to the title of every window that does not already end with it.
    QtMessageBoxes messages(DialogTemplate::Load(102, language).caption, language);
    StderrDiagnostics diagnostics;
    DesktopLinkLauncher links;
    DialogFileAsker files;
    const AppContext context{language, messages, diagnostics, links, files};
    // Qt's own dialogs and menus (the file dialog, an edit's context menu) speak the
    // interface's language too, where Qt's translations are installed.
    QTranslator qtTexts;
    if (language == UiLanguage::Chinese
        && qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    SystemAdapterSource adapterSource(diagnostics);
    CTolverinBootloaderToolDlg mainWindow(adapterSource, context);
    mainWindow.DoModal();
    return 0;
}
