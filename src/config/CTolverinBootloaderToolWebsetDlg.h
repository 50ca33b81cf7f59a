#pragma once
#include "platform/TemplateDialog.h"

class IpAddressEdit;
class QCheckBox;
class QLineEdit;

// "Config Network" (template 142): builds the network settings text for the selected
// devices on OK. It neither checks nor sends anything.
class CTolverinBootloaderToolWebsetDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CTolverinBootloaderToolWebsetDlg(UiLanguage language, QWidget* parent = nullptr);

    // The text of the last OK; empty before the first one.
    QString GetConfig() const { return configText; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ApplyEnablingRule();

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
