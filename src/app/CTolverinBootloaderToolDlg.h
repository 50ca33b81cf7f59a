#pragma once
#include "app/AdapterList.h"
#include "help/CTolverinBootloaderToolHelpDlg.h"
#include "mgmt/CTolverinBootloaderToolWebmngDlg.h"
#include "platform/AdapterWatch.h"
#include "recovery/CTolverinBootloaderToolBasicDlg.h"
#include "widgets/AppContext.h"
#include "widgets/TemplateDialog.h"

#include <QIcon>

class QComboBox;
class QTabWidget;

// The main window (template 102): the adapter selector above a tab control whose three
// pages are created once and then only shown or hidden.
class CTolverinBootloaderToolDlg : public TemplateDialog {
    Q_OBJECT
public:
    // The pages are made with `context`, which also gets the window's own messages.
    CTolverinBootloaderToolDlg(AdapterSource& adapterSource, const AppContext& context);

    // Places the three pages in the tab control and shows page `index` (0 Scan Device,
    // 1 Recovery Mode, 2 Help); any other index changes nothing.
    void ShowPage(int index);

    // What the start-up built, for whoever looks at the window from outside.
    QTabWidget* Tabs() const { return pageTabs; }
    QComboBox* AdapterCombo() const { return adapterCombo; }
    CTolverinBootloaderToolWebmngDlg& ScanPage() { return scanPage; }
    CTolverinBootloaderToolBasicDlg& RecoveryPage() { return recoveryPage; }
    CTolverinBootloaderToolHelpDlg& HelpPage() { return helpPage; }

    // Builds and initialises the window without running it modally.
    bool Initialise();

protected:
    bool OnInitDialog() override;
    // Enter and Esc never close the main window; only its close command does.
    void OnOK() override {}
    void OnCancel() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void FillAdapterList();
    // Fills the list again as the system's adapters changed, keeping the chosen entry chosen
    // while it is there, and while a page runs on it.
    void RefreshAdapterList();
    void SelectRememberedAdapter();
    void FitTabsToPages();
    void OnAdapterSelChange(int index);

    AdapterSource& adapterSource;
    MessageBoxes& messages;
    AdapterList adapters;
    // The entry handed to the pages; none until the user picks one, or once it went.
    std::optional<Adapter> chosen;
    AdapterChanges adapterChanges;
    QIcon appIcon;
    CTolverinBootloaderToolWebmngDlg scanPage;
    CTolverinBootloaderToolBasicDlg recoveryPage;
    CTolverinBootloaderToolHelpDlg helpPage;
    QTabWidget* pageTabs = nullptr;
    QComboBox* adapterCombo = nullptr;
};
