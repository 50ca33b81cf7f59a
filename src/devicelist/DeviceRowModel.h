#pragma once
#include "api/DeviceSessions.h"
#include "devicelist/DeviceRowText.h"

#include <QAbstractTableModel>

#include <deque>
#include <unordered_map>
#include <vector>

// The rows of the device list over the sessions' records, one per device, newest on top;
// texts are made when a view asks for them, so only rows that are drawn cost any.
class DeviceRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = kDeviceColumnCount;
    static constexpr int kStatusColumn = kDeviceStatusColumn;

    // Follows the sessions' records from now on, those it already has included; the texts
    // come in `language`.
    DeviceRowModel(const DeviceSessions& sessions, UiLanguage language, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The device a row shows, and its record.
    MacAddress Mac(int row) const { return At(row).mac; }
    const devInfo* Device(int row) const { return sessions.Find(Mac(row)); }
    // The records behind the given rows, or behind every row, top row first.
    std::vector<const devInfo*> Devices(const QList<int>& rows) const;
    std::vector<const devInfo*> Devices() const;

private:
    struct Row {
        MacAddress mac;
        quint64 serial = 0;
    };
    void Add(const MacAddress& mac);
    void Change(const MacAddress& mac);
    void Remove(const MacAddress& mac);
    void Clear();
    // Place in `rows` of the row with that serial.
    size_t PlaceOf(quint64 serial) const;
    const Row& At(int row) const { return rows[rows.size() - 1 - size_t(row)]; }

    const DeviceSessions& sessions;
    const UiLanguage language;
    // Kept oldest first and shown the other way round, so that a new device costs an append
    // and a lookup, not a shift of every row and a search through them. A row that goes is
    // usually among the oldest, and a deque shifts only the rows on its shorter side; the
    // serials, which only ever grow, find a row wherever it has moved.
    std::deque<Row> rows;
    std::unordered_map<MacAddress, quint64> serialByMac;
    quint64 nextSerial = 0;
};
