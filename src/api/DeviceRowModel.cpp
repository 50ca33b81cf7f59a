/*
 * Keeps the device list's rows oldest first and presents them newest first, so a view row and a
 * place in the deque are mirror images: row = size - 1 - place. Updates and removals go from MAC
 * to serial through the hash map, then from serial to place by binary search, since places shift
 * when a row goes and serials do not. The deque and the map must therefore change together,
 * between the model's begin and end calls. Cell texts are made when a record is written, and
 * data() just hands them out.
 */
#include "api/DeviceRowModel.h"

#include <algorithm>

int DeviceRowModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

int DeviceRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DeviceRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const Row& row = At(index.row());
    if (role == Qt::ToolTipRole && index.column() == kStatusColumn && row.noReply)
        return Text(2281);
    if (role != Qt::DisplayRole)
        return QVariant();
    return row.cells[size_t(index.column())];
}

QVariant DeviceRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    // Sections 0 to 10 take the string ids 2100 to 2110; the last has a fixed text.
    return section == kColumnCount - 1 ? QStringLiteral("BSSID") : Text(2100 + section);
}

void DeviceRowModel::Clear()
{
    beginResetModel();
    rows.clear();
    serialByMac.clear();
    endResetModel();
}

void DeviceRowModel::SetCell(int row, int column, const QString& text)
{
    QString& cell = At(row).cells[size_t(column)];
    // An unchanged text emits no signal, so repeated updates with the same record cost the views
    // nothing.
    if (cell == text)
        return;
    cell = text;
    emit dataChanged(index(row, column), index(row, column));
}

size_t DeviceRowModel::PlaceOf(quint64 serial) const
{
    // Appending with growing serials keeps the deque sorted, and erasing leaves gaps but no
    // disorder: with serials 0, 1, 3 left, serial 3 is at place 2, which is row 0.
    return size_t(std::lower_bound(rows.begin(), rows.end(), serial,
                                   [](const Row& row, quint64 wanted) { return row.serial < wanted; })
                  - rows.begin());
}

void DeviceRowModel::RemoveDeviceRow(const MacAddress& mac)
{
    const auto found = serialByMac.find(mac);
    if (found == serialByMac.end())
        return;
    const size_t place = PlaceOf(found->second);
    const int row = int(rows.size() - 1 - place);
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + qsizetype(place));
    serialByMac.erase(found);
    endRemoveRows();
}

void DeviceRowModel::UpdateDeviceRow(const MacAddress& mac, const devInfo* device)
{
    // Two MAC texts that differ only in case are the same MAC.
    int row = 0;
    if (const auto found = serialByMac.find(mac); found != serialByMac.end()) {
        row = int(rows.size() - 1 - PlaceOf(found->second));
    } else {
        beginInsertRows(QModelIndex(), 0, 0);
        serialByMac.emplace(mac, nextSerial);
        // The map entry took the same serial just before; the increment comes last so that both
        // agree. The appended row is view row 0, as `row` already says.
        rows.push_back(Row{mac, nextSerial++, {mac.Text()}});
        endInsertRows();
    }
    if (!device)
        return;

    SetCell(row, 1, device->ipAddress);
    SetCell(row, 2, device->netmask);
    const qsizetype slash = device->model.indexOf(QLatin1Char('/'));
    // "AB/1" shows "AB"; "/1" or "AB" leaves the cell as it was.
    if (slash >= 1)
        SetCell(row, 3, device->model.left(slash));
    SetCell(row, 4, device->version);

    const bool finished = device->loginDone && !device->failed && !device->aborted;
    // An unanswered push is what the technician must see first, until a push is answered; a
    // session that broke off on a reply is an error whatever its login did.
    const bool noReply = device->push == PushOutcome::Unanswered;
    int status = device->loginDone ? (device->failed ? 2116 : 2117) : (device->failed ? 2118 : 2119);
    if (noReply)
        status = 2280;
    else if (device->aborted)
        status = 2118;
    // Set before the cell, whose change signal may make a view ask for the tooltip at once.
    At(row).noReply = noReply;
    SetCell(row, kStatusColumn, Text(status));
    // The status columns only ever show what a complete session read.
    if (!finished)
        return;
    SetCell(row, 6, device->addressMode);
    SetCell(row, 7, Text(device->stationCount == 0 ? 2120 : 2121));
    SetCell(row, 8,
            QStringLiteral("%1 / %2(%3) / %4").arg(device->power, device->channel, device->frequency, device->width));
    QString link;
    if (device->stationCount == 0)
        link = QString::asprintf(Text(2122).toUtf8().constData(), device->users);
    else if (device->signal.isEmpty())
        link = Text(2123);
    else
        link = QString::asprintf(Text(2124).toUtf8().constData(), device->signal.toUtf8().constData());
    SetCell(row, 9, link);
    SetCell(row, 10, device->ssid);
    SetCell(row, 11, device->bssid);
}
