/*
 * Turns a device record into the texts of its columns and joins whole rows into one tab-separated
 * text. DeviceCellText answers the first six columns itself and hands the later ones to
 * ResultText, but only for a record that has a result. RowsText builds its rows from the same
 * header and cell functions, then adapts each cell to whoever will read it. The texts show the
 * record as it stands at the moment of the call.
 */
#include "devicelist/DeviceRowText.h"

#include "platform/DeviceText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Running leaves the switch and shares 2119 with any value outside the enum. With no default
// label, compilers that warn of unhandled enumerators point here when a status is added.
int StatusString(ListedStatus status)
{
    switch (status) {
    case ListedStatus::Running:
        break;
    case ListedStatus::Finish:
        return 2117;
    case ListedStatus::Deny:
        return 2116;
    case ListedStatus::Error:
        return 2118;
    case ListedStatus::NoReply:
        return 2280;
    case ListedStatus::Applied:
        return 2270;
    case ListedStatus::NotApplied:
        return 2271;
    case ListedStatus::Unconfirmed:
        return 2272;
    }
    return 2119;
}

QString LinkText(const DeviceShown& shown, UiLanguage language)
{
    // A station count of 0 marks a master, so its signal is never looked at. The loaded strings
    // serve as printf formats: each translation must keep one conversion that fits its argument,
    // and the signal is passed as UTF-8, which is how asprintf reads %s.
    if (shown.stationCount == 0)
        return QString::asprintf(LoadString(2122, language).toUtf8().constData(), shown.users);
    if (shown.signal.isEmpty())
        return LoadString(2123, language);
    return QString::asprintf(LoadString(2124, language).toUtf8().constData(), shown.signal.toUtf8().constData());
}

// Columns 6 to 11: what the last session that finished well read.
QString ResultText(const DeviceShown& shown, int column, UiLanguage language)
{
    switch (column) {
    case 6:
        return shown.addressMode == AddressMode::Unknown
                   ? QString()
                   : LoadString(shown.addressMode == AddressMode::DhcpStatic ? 2125 : 2126, language);
    case 7:
        return LoadString(shown.stationCount == 0 ? 2120 : 2121, language);
    case 8:
        // All four values go in with one arg call, so a "%1" inside a value is not filled in
        // again. Power 20, channel 36, frequency 5180 and width 80 give "20 / 36(5180) / 80".
        return QStringLiteral("%1 / %2(%3) / %4").arg(shown.power, shown.channel, shown.frequency, shown.width);
    case 9:
        return LinkText(shown, language);
    case 10:
        return shown.ssid;
    case 11:
        return shown.bssid;
    }
    return QString();
}

} // namespace

QString DeviceColumnHeader(int column, UiLanguage language)
{
    // Column 5 reads string 2105 and column 10 string 2110. Column 11 must not follow the sum,
    // because 2111 is the text of the scan button.
    return column == kDeviceColumnCount - 1 ? QStringLiteral("BSSID") : LoadString(2100 + column, language);
}

QString DeviceCellText(const devInfo& device, int column, UiLanguage language)
{
    const DeviceShown& shown = device.shown;
    switch (column) {
    case 0:
        return device.mac.Text();
    case 1:
        return shown.ipAddress;
    case 2:
        return shown.netmask;
    case 3:
        return shown.model;
    case 4:
        return shown.version;
    case kDeviceStatusColumn:
        // Until `written` is set the cell stays blank, whatever the status holds.
        return shown.written ? LoadString(StatusString(shown.status), language) : QString();
    }
    return shown.hasResult ? ResultText(shown, column, language) : QString();
}

QString MismatchText(const PushMismatch& mismatch, UiLanguage language)
{
    return LoadString(2268, language).arg(QLatin1String(FieldName(mismatch.field)), mismatch.pushed, mismatch.read);
}

QString DeviceStatusToolTip(const devInfo& device, UiLanguage language)
{
    const DeviceShown& shown = device.shown;
    // The same condition as the status cell's, so a blank cell has no tooltip.
    if (!shown.written)
        return QString();
    switch (shown.status) {
    case ListedStatus::NoReply:
        return LoadString(2281, language);
    case ListedStatus::Unconfirmed:
        return LoadString(2274, language);
    case ListedStatus::NotApplied:
        return shown.mismatch ? LoadString(2273, language).arg(MismatchText(*shown.mismatch, language)) : QString();
    default:
        return QString();
    }
}

QString RowsText(const std::vector<const devInfo*>& devices, UiLanguage language, RowsFor reader)
{
    // A tab or line break inside a cell (an SSID may hold any byte) would shift the columns.
    static const QRegularExpression separators(QStringLiteral("[\\t\\r\\n]"));
    const auto shown = [reader](const QString& cell) {
        if (reader == RowsFor::Terminal)
            return EscapeForTerminal(cell);
        // Defusing comes first and so sees the cell as it was sent. Each separator becomes one
        // blank, so a CR LF pair leaves two.
        return DefuseFormula(cell).replace(separators, QStringLiteral(" "));
    };
    // Headers and devices share this loop, so every line has twelve cells and eleven tabs, empty
    // cells included.
    const auto line = [&](auto cell) {
        QStringList cells;
        for (int column = 0; column < kDeviceColumnCount; ++column)
            cells << shown(cell(column));
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString text = line([&](int column) { return DeviceColumnHeader(column, language); });
    // The pointers must not be null. With no devices the text is the header line alone.
    for (const devInfo* device : devices) {
        text += line([&](int column) {
            QString cell = DeviceCellText(*device, column, language);
            // What the tooltip tells of a push not applied is read off the copy too.
            if (column == kDeviceStatusColumn && device->shown.mismatch)
                cell = LoadString(2275, language).arg(cell, MismatchText(*device->shown.mismatch, language));
            return cell;
        });
    }
    return text;
}
