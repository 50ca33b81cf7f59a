/*
 * Presents the sessions' records as a table without copying them: a row holds just a MAC and a
 * serial of the model's own, and the record is looked up when a cell is asked for. The sessions'
 * signals drive Add, Change, Remove and Clear. `rows` runs opposite to the view, so view row r is
 * element size - 1 - r, and PlaceOf finds an element by its serial.
 */
#include "devicelist/DeviceRowModel.h"

#include <algorithm>

DeviceRowModel::DeviceRowModel(const DeviceSessions& sessions, UiLanguage language, QObject* parent)
    : QAbstractTableModel(parent)
    , sessions(sessions)
    , language(language)
{
    std::vector<const devInfo*> known;
    for (const auto& [mac, device] : sessions.Devices())
        known.push_back(&device);
    // Oldest first, because Add puts each device on top: records with the serials 3, 7 and 9 end
    // up shown as 9, 7, 3.
    std::sort(known.begin(), known.end(), [](const devInfo* a, const devInfo* b) { return a->serial < b->serial; });
    for (const devInfo* device : known)
        Add(device->mac);
    connect(&sessions, &DeviceSessions::DeviceAdded, this, &DeviceRowModel::Add);
    connect(&sessions, &DeviceSessions::DeviceChanged, this, &DeviceRowModel::Change);
    connect(&sessions, &DeviceSessions::DeviceRemoved, this, &DeviceRowModel::Remove);
    connect(&sessions, &DeviceSessions::Cleared, this, &DeviceRowModel::Clear);
}

int DeviceRowModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows.size());
}

int DeviceRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DeviceRowModel::data(const QModelIndex& index, int role) const
{
    // At() counts back from the end in unsigned numbers, so a row past the last would wrap round
    // to a huge index.
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const devInfo* device = Device(index.row());
    if (!device)
        return QVariant();
    if (role == Qt::ToolTipRole && index.column() == kStatusColumn) {
        const QString tip = DeviceStatusToolTip(*device, language);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    return DeviceCellText(*device, index.column(), language);
}

QVariant DeviceRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QVariant();
    return DeviceColumnHeader(section, language);
}

std::vector<const devInfo*> DeviceRowModel::Devices(const QList<int>& rows) const
{
    std::vector<const devInfo*> devices;
    for (int row : rows) {
        // Rows without a record are skipped, so the result can be shorter than `rows`. The row
        // numbers themselves must be in range.
        if (const devInfo* device = Device(row))
            devices.push_back(device);
    }
    return devices;
}

std::vector<const devInfo*> DeviceRowModel::Devices() const
{
    QList<int> all;
    for (int row = 0; row < rowCount(); ++row)
        all << row;
    return Devices(all);
}

void DeviceRowModel::Clear()
{
    beginResetModel();
    // nextSerial is left as it is, so serials keep growing across a reset.
    rows.clear();
    serialByMac.clear();
    endResetModel();
}

size_t DeviceRowModel::PlaceOf(quint64 serial) const
{
    // A binary search, which works because Add appends growing serials and Remove keeps their
    // order. With serials 4, 6 and 9, serial 6 is at place 1; gaps do no harm.
    return size_t(std::lower_bound(rows.begin(), rows.end(), serial,
                                   [](const Row& row, quint64 wanted) { return row.serial < wanted; })
                  - rows.begin());
}

void DeviceRowModel::Add(const MacAddress& mac)
{
    // A second signal for a listed MAC must not make a second row.
    if (serialByMac.count(mac))
        return;
    // Announced as row 0 although the element is appended: the end of the deque is the top of the
    // view.
    beginInsertRows(QModelIndex(), 0, 0);
    serialByMac.emplace(mac, nextSerial);
    rows.push_back(Row{mac, nextSerial++});
    endInsertRows();
}

void DeviceRowModel::Change(const MacAddress& mac)
{
    const auto found = serialByMac.find(mac);
    if (found == serialByMac.end())
        return;
    const int row = int(rows.size() - 1 - PlaceOf(found->second));
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void DeviceRowModel::Remove(const MacAddress& mac)
{
    const auto found = serialByMac.find(mac);
    if (found == serialByMac.end())
        return;
    const size_t place = PlaceOf(found->second);
    // Worked out while the row still counts in the size: of 5 rows, the oldest is at place 0 and
    // shown as row 4.
    const int row = int(rows.size() - 1 - place);
    beginRemoveRows(QModelIndex(), row, row);
    rows.erase(rows.begin() + qsizetype(place));
    serialByMac.erase(found);
    endRemoveRows();
}
