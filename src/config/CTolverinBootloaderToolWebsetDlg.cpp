/*
 * Collects the network settings from the dialog's controls and, on OK, builds the text that
 * GetConfig returns. OnInitDialog looks up the controls, fills in a starting address and netmask
 * and ties both check boxes to ApplyEnablingRule. OnOK reads the controls before it asks about a
 * shared address; after a No, the text of the previous OK stays in place.
 */
#include "config/CTolverinBootloaderToolWebsetDlg.h"

#include "config/NetworkSettings.h"
#include "platform/StringTable.h"
#include "widgets/IpAddressEdit.h"

#include <QCheckBox>
#include <QLineEdit>

CTolverinBootloaderToolWebsetDlg::CTolverinBootloaderToolWebsetDlg(UiLanguage language, MessageBoxes& messages,
                                                                   QWidget* parent)
    : TemplateDialog(142, language, parent)
    , messages(messages)
{
}

bool CTolverinBootloaderToolWebsetDlg::OnInitDialog()
{
    setCheck = GetDlgItem<QCheckBox>(1048);
    ipEdit = GetDlgItem<IpAddressEdit>(1026);
    netmaskEdit = GetDlgItem<IpAddressEdit>(1027);
    gatewayEdit = GetDlgItem<IpAddressEdit>(1028);
    dnsEdit = GetDlgItem<IpAddressEdit>(1029);
    enableCheck = GetDlgItem<QCheckBox>(1044);
    serverEdit = GetDlgItem<QLineEdit>(1038);

    ipEdit->setText(QStringLiteral("192.168.255.10"));
    netmaskEdit->setText(QStringLiteral("255.255.255.0"));
    // The clicked signal comes from the user's clicks, not from setChecked, so the rule is also
    // run once directly below for the starting state.
    connect(setCheck, &QCheckBox::clicked, this, &CTolverinBootloaderToolWebsetDlg::ApplyEnablingRule);
    connect(enableCheck, &QCheckBox::clicked, this, &CTolverinBootloaderToolWebsetDlg::ApplyEnablingRule);
    ApplyEnablingRule();
    return true;
}

// Unticking "Set" only greys "Enable" out: it keeps its tick, and the server edit follows
// that tick rather than "Set".
void CTolverinBootloaderToolWebsetDlg::ApplyEnablingRule()
{
    enableCheck->setEnabled(setCheck->isChecked());
    serverEdit->setEnabled(enableCheck->isChecked());
}

void CTolverinBootloaderToolWebsetDlg::OnOK()
{
    NetworkSettings settings;
    settings.ip = ipEdit->text();
    settings.netmask = netmaskEdit->text();
    settings.gateway = gatewayEdit->text();
    settings.dns = dnsEdit->text();
    settings.setManagement = setCheck->isChecked();
    // Read even when greyed out: with "Set" unticked, BuildNetworkSettings leaves out both this
    // and the server.
    settings.remoteEnabled = enableCheck->isChecked();
    settings.server = serverEdit->text();
    // Devices that share an address conflict; No leaves the dialog open as it is.
    if (deviceCount > 1 && !messages.Ask(LoadString(2282, language).arg(settings.ip).arg(deviceCount)))
        return;
    configText = BuildNetworkSettings(settings);
    TemplateDialog::OnOK();
}
