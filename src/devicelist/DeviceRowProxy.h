#pragma once
#include "devicelist/DeviceRowModel.h"

#include <QCollator>
#include <QSortFilterProxyModel>

// The device list as the user arranged it: sorted by a column's value (not its text) and
// narrowed to the rows that contain a text. Unsorted, it keeps the order the devices were
// found in. Sorting reads the records' values and makes no text; only a filter makes the
// texts of every row, since it searches them.
class DeviceRowProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    DeviceRowProxy(DeviceRowModel& rows, UiLanguage language, QObject* parent = nullptr);

    // Rows whose text contains `text` in any column, in any case; an empty text shows all.
    void SetFindText(const QString& text);
    const QString& FindText() const { return findText; }

    // The records' rows behind rows of this model, in the order given.
    QList<int> SourceRows(const QList<int>& shownRows) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    DeviceRowModel& rows;
    const UiLanguage language;
    QCollator collator;
    QString findText;
};
