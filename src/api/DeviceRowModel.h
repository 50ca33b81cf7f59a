#pragma once
#include "api/DevInfo.h"
#include "platform/StringTable.h"

#include <QAbstractTableModel>

#include <array>
#include <deque>
#include <unordered_map>

// The rows of the device list, one per discovered device, newest on top. Column 0 is the
// MAC text; the Scan page's view shows the model as it is.
class DeviceRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 12;
    static constexpr int kStatusColumn = 5;

    // Headers and status texts come in `language`.
    explicit DeviceRowModel(UiLanguage language)
        : language(language)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Makes sure the device has a row (found by its MAC, else added at the top); with a
    // record, writes the record's columns into it.
    void UpdateDeviceRow(const MacAddress& mac, const devInfo* device);
    // Drops the device's row, if it has one.
    void RemoveDeviceRow(const MacAddress& mac);
    void Clear();
    // The device a row shows.
    MacAddress Mac(int row) const { return At(row).mac; }

private:
    struct Row {
        MacAddress mac;
        quint64 serial = 0;
        std::array<QString, kColumnCount> cells;
        bool noReply = false; // the status tells of an unanswered push, and says so in a tooltip
    };
    void SetCell(int row, int column, const QString& text);
    // Place in `rows` of the row with that serial.
    size_t PlaceOf(quint64 serial) const;
    QString Text(int id) const { return LoadString(id, language); }
    Row& At(int row) { return rows[rows.size() - 1 - size_t(row)]; }
    const Row& At(int row) const { return rows[rows.size() - 1 - size_t(row)]; }

    // Kept oldest first and shown the other way round, so that a new device costs an append
    // and a lookup, not a shift of every row and a search through them: a scan of a thousand
    // devices looks a row up three times per device and once more per device at every probe.
    // A row that goes is usually among the oldest, and a deque shifts only the rows on its
    // shorter side; the serials, which only ever grow, find a row wherever it has moved.
    const UiLanguage language;
    std::deque<Row> rows;
    std::unordered_map<MacAddress, quint64> serialByMac;
    quint64 nextSerial = 0;
};
