#pragma once
#include "api/DevInfo.h"

#include <QAbstractTableModel>

#include <array>
#include <vector>

// The rows of the device list, one per discovered device, newest on top. Column 0 is the
// MAC text; the Scan page's view shows the model as it is.
class DeviceRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 12;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Makes sure the device has a row (found by MAC text whatever its case, else added at
    // the top); with a record, writes the record's columns into it.
    void UpdateDeviceRow(const QString& macText, const devInfo* device);
    void Clear();

private:
    using Row = std::array<QString, kColumnCount>;
    void SetCell(int row, int column, const QString& text);

    std::vector<Row> rows;
};
