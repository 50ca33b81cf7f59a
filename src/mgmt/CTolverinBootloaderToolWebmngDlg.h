#pragma once
#include "config/CTolverinBootloaderToolWebRfDlg.h"
#include "config/CTolverinBootloaderToolWebsetDlg.h"
#include "devicelist/DeviceRowModel.h"
#include "devicelist/DeviceRowProxy.h"
#include "mgmt/ScanService.h"
#include "platform/AppContext.h"
#include "platform/TemplatePage.h"

#include <QList>

#include <netinet/in.h>

class DeviceFindBar;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

// The "Scan Device" page (template 140): the view of a scan service. Scan and Stop start and
// stop the scan on the adapter the main window picked, the list shows the devices' rows, and
// the Config buttons hand the settings text of a dialog to the selected devices.
class CTolverinBootloaderToolWebmngDlg : public TemplatePage {
    Q_OBJECT
public:
    explicit CTolverinBootloaderToolWebmngDlg(const AppContext& context);

    bool scanning = false;
    // The socket, the probes, the devices and their sessions; a running scan ends with the page.
    ScanService service;
    // The list's rows over the service's records.
    DeviceRowModel rows;
    // Those rows as the list shows them: sorted by the user's column, narrowed by the find bar.
    DeviceRowProxy shownRows;
    // Written by the main window when the user picks an adapter; read at Scan.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    int bindInterface = 0; // the index of the adapter that holds bindAddress
    MacAddress bindMac;
    int hasBindAddress = 0;
    // Shown again on every Config click, so what they keep between showings is kept.
    CTolverinBootloaderToolWebsetDlg networkDialog;
    CTolverinBootloaderToolWebRfDlg wirelessDialog;

protected:
    bool OnInitDialog() override;

private:
    void OnScan();
    void StartScan();
    void StopScan();
    void OnAdapterLost();
    void OnConfigNetwork();
    void OnConfigWireless();
    template <class Dialog> void ConfigSelected(Dialog& dialog);
    // The records' rows behind the selected rows, in the order the list shows them.
    QList<int> SelectedRows() const;
    void OnDeviceListDblClk(const QModelIndex& index);
    void AddListActions();
    void OpenFindBar();
    void CloseFindBar();
    void UpdateFindCount();
    void OnCopyRows();
    void OnSaveList();

    MessageBoxes& messages;
    LinkLauncher& links;
    SaveFileAsker& saveFiles;
    QTableView* deviceList = nullptr;
    QLineEdit* userNameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* scanButton = nullptr;
    DeviceFindBar* findBar = nullptr;
    // Where the template put the list; the open find bar takes the bottom of it.
    QRect listGeometry;
};
