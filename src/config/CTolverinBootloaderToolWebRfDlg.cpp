/*
 * Fills the three radio lists and, on OK, turns the chosen entries into the settings text.
 * OnInitDialog has to run before OnOK, which reads the lists it looked up.
 */
#include "config/CTolverinBootloaderToolWebRfDlg.h"

#include "config/WirelessSettings.h"
#include "platform/StringTable.h"

#include <QComboBox>

namespace {

// Index of "Default" in the distance list, right after the "don't modify" entry; it must follow
// any change to the order in OnInitDialog.
constexpr int kDefaultDistanceEntry = 1;

} // namespace

CTolverinBootloaderToolWebRfDlg::CTolverinBootloaderToolWebRfDlg(UiLanguage language, QWidget* parent)
    : TemplateDialog(149, language, parent)
{
}

bool CTolverinBootloaderToolWebRfDlg::OnInitDialog()
{
    txPowerCombo = GetDlgItem<QComboBox>(1041);
    bandwidthCombo = GetDlgItem<QComboBox>(1042);
    distanceCombo = GetDlgItem<QComboBox>(1043);

    // BuildWirelessSettings knows this entry only by its leading blank, so the string must begin
    // with one in each language.
    const QString unchanged = LoadString(2150, language);
    txPowerCombo->addItems(QStringList{unchanged} + TxPowerEntries());
    bandwidthCombo->addItems(QStringList{unchanged} + BandwidthEntries());
    distanceCombo->addItems(QStringList{unchanged, LoadString(2151, language)} + DistanceEntries());
    for (QComboBox* combo : {txPowerCombo, bandwidthCombo, distanceCombo})
        combo->setCurrentIndex(0);
    return true;
}

void CTolverinBootloaderToolWebRfDlg::OnOK()
{
    const QString distance = distanceCombo->currentIndex() == kDefaultDistanceEntry
                                 ? QString::fromLatin1(kDefaultDistance)
                                 : distanceCombo->currentText();
    configText = BuildWirelessSettings(txPowerCombo->currentText(), bandwidthCombo->currentText(), distance);
    TemplateDialog::OnOK();
}
