#pragma once
#include "config/CTolverinBootloaderToolWebRfDlg.h"
#include "config/CTolverinBootloaderToolWebsetDlg.h"
#include "devicelist/DeviceRowModel.h"
#include "devicelist/DeviceRowProxy.h"
#include "mgmt/PlanPreviewDlg.h"
#include "mgmt/ScanService.h"
#include "widgets/AppContext.h"
#include "widgets/TemplatePage.h"

#include <QList>

#include <optional>

class QLabel;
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

    // The adapter the next Scan binds to, as the main window hands over the user's pick; a
    // running scan stays on the one it started with.
    void SetAdapter(const Adapter& adapter);
    // No adapter any more: the one picked went while the page did not run.
    void ClearAdapter() { hasBindAddress = 0; }

    // What tests look at: the picked adapter (none until one was), whether the page scans,
    // the service it drives, the list's rows and the dialogs the Config buttons show.
    std::optional<Adapter> PickedAdapter() const;
    bool Scanning() const { return scanning; }
    ScanService& Service() { return service; }
    const DeviceRowModel& Rows() const { return rows; }
    CTolverinBootloaderToolWebsetDlg& NetworkDialog() { return networkDialog; }
    CTolverinBootloaderToolWebRfDlg& WirelessDialog() { return wirelessDialog; }
    PlanPreviewDlg& PlanDialog() { return planDialog; }

protected:
    bool OnInitDialog() override;

private:
    void OnScan();
    void StartScan();
    void StopScan();
    void OnAdapterLost();
    void OnAdapterChanged(AdapterWatch::State state, const QString& newAddress);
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
    // Reads an address plan, shows what it would do, and on OK rolls it out: each device its
    // own settings, those found later while the scan runs when they are found.
    void OnApplyPlan();
    // Writes the selected rows, or every row shown when none is, as an address plan.
    void OnSaveAsPlan();

    bool scanning = false;
    // The socket, the probes, the devices and their sessions; a running scan ends with the page.
    ScanService service;
    // The list's rows over the service's records.
    DeviceRowModel rows;
    // Those rows as the list shows them: sorted by the user's column, narrowed by the find bar.
    DeviceRowProxy shownRows;
    // Set by SetAdapter, read at Scan: the address and the adapter that holds it, the
    // adapter's hardware address; hasBindAddress is 0 until the user picks an adapter.
    QString bindAddress;
    int bindInterface = 0;
    MacAddress bindMac;
    int hasBindAddress = 0;
    // Shown again on every Config click, so what they keep between showings is kept.
    CTolverinBootloaderToolWebsetDlg networkDialog;
    CTolverinBootloaderToolWebRfDlg wirelessDialog;
    PlanPreviewDlg planDialog;
    MessageBoxes& messages;
    LinkLauncher& links;
    FileAsker& files;
    QTableView* deviceList = nullptr;
    QLineEdit* userNameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* scanButton = nullptr;
    // Beside "Devices found:": whether the scan waits for the adapter's link, or has it back.
    QLabel* linkState = nullptr;
    DeviceFindBar* findBar = nullptr;
    // Where the template put the list; the open find bar takes the bottom of it.
    QRect listGeometry;
};
