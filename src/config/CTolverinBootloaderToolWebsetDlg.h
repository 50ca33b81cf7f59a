#pragma once
#include "platform/MessageBox.h"
#include "widgets/TemplateDialog.h"

class IpAddressEdit;
class QCheckBox;
class QLineEdit;

// "Config Network" (template 142): builds the network settings text for the selected
// devices on OK. It neither checks nor sends anything, but asks through `messages` before one
// IP address goes to several devices.
class CTolverinBootloaderToolWebsetDlg : public TemplateDialog {
    Q_OBJECT
public:
    CTolverinBootloaderToolWebsetDlg(UiLanguage language, MessageBoxes& messages, QWidget* parent = nullptr);

    // The text of the last OK; empty before the first one.
    QString GetConfig() const { return configText; }

    // How many devices the settings are for; set before the dialog is shown.
    int deviceCount = 1;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ApplyEnablingRule();

    MessageBoxes& messages;
    // Survives between showings; the controls below are rebuilt by each DoModal.
    QString configText;
    QCheckBox* setCheck = nullptr;
    IpAddressEdit* ipEdit = nullptr;
    IpAddressEdit* netmaskEdit = nullptr;
    IpAddressEdit* gatewayEdit = nullptr;
    IpAddressEdit* dnsEdit = nullptr;
    QCheckBox* enableCheck = nullptr;
    QLineEdit* serverEdit = nullptr;
};
