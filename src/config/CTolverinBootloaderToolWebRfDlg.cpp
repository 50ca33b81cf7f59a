#include "config/CTolverinBootloaderToolWebRfDlg.h"

#include "config/WirelessSettings.h"
#include "platform/StringTable.h"

#include <QComboBox>

namespace {

constexpr int kDefaultDistanceEntry = 1;

} // namespace

CTolverinBootloaderToolWebRfDlg::CTolverinBootloaderToolWebRfDlg(QWidget* parent)
    : TemplateDialog(149, parent)
{
}

bool CTolverinBootloaderToolWebRfDlg::OnInitDialog()
{
    txPowerCombo = GetDlgItem<QComboBox>(1041);
    bandwidthCombo = GetDlgItem<QComboBox>(1042);
    distanceCombo = GetDlgItem<QComboBox>(1043);

    const QString unchanged = LoadString(2150);
    txPowerCombo->addItem(unchanged);
    for (int dbm : {1, 3, 6, 9, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
        txPowerCombo->addItem(QStringLiteral("%1 dBm").arg(dbm));
    bandwidthCombo->addItems({unchanged, QStringLiteral("20"), QStringLiteral("20/40"), QStringLiteral("40")});
    distanceCombo->addItems({unchanged, LoadString(2151), QStringLiteral("3000 m"), QStringLiteral("5000 m"),
                             QStringLiteral("10000 m")});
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
