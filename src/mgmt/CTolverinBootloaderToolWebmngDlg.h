#pragma once
#include "api/DeviceSessions.h"
#include "config/CTolverinBootloaderToolWebRfDlg.h"
#include "config/CTolverinBootloaderToolWebsetDlg.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"
#include "platform/TemplatePage.h"

#include <QList>

#include <netinet/in.h>

#include <memory>

class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

// The "Scan Device" page (template 140). While scanning it owns the management socket and
// probes every 2 seconds; it hands what comes back to the device sessions, which fill the
// list. The Config buttons hand the settings text of a dialog to the selected devices.
class CTolverinBootloaderToolWebmngDlg : public TemplatePage, public TolverinBootloaderToolUdpSocketF {
    Q_OBJECT
public:
    CTolverinBootloaderToolWebmngDlg();
    ~CTolverinBootloaderToolWebmngDlg() override;

    void OnDiscoveryReply(const quint8* data, int length) override;
    void OnApiReply(const MacAddress& mac, QString request, QString reply) override;

    bool scanning = false;
    // The devices, their rows and their sessions.
    DeviceSessions sessions;
    // Owned while scanning; released on Stop or with the page.
    std::unique_ptr<TolverinBootloaderToolUdpSocket> socket;
    int timerId = 0;
    // Written by the main window when the user picks an adapter; read at Scan.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    MacAddress bindMac;
    int hasBindAddress = 0;
    // Shown again on every Config click, so what they keep between showings is kept.
    CTolverinBootloaderToolWebsetDlg networkDialog;
    CTolverinBootloaderToolWebRfDlg wirelessDialog;

protected:
    bool OnInitDialog() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnScan();
    void StartScan();
    void StopScan();
    void OnConfigNetwork();
    void OnConfigWireless();
    template <class Dialog> void ConfigSelected(Dialog& dialog);
    QList<int> SelectedRows() const;
    void OnDeviceListDblClk(const QModelIndex& index);

    QTableView* deviceList = nullptr;
    QLineEdit* userNameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* scanButton = nullptr;
};
