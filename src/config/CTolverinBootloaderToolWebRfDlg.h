#pragma once
#include "widgets/TemplateDialog.h"

class QComboBox;

// "Config Wireless" (template 149): builds the radio settings text for the selected devices
// on OK. Each opening starts with every list on its "don't modify" entry.
class CTolverinBootloaderToolWebRfDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CTolverinBootloaderToolWebRfDlg(UiLanguage language, QWidget* parent = nullptr);

    // The text of the last OK; empty before the first one.
    QString GetConfig() const { return configText; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    QString configText;
    QComboBox* txPowerCombo = nullptr;
    QComboBox* bandwidthCombo = nullptr;
    QComboBox* distanceCombo = nullptr;
};
