#pragma once
#include "devicelist/DeviceRowModel.h"

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>

// The device list as the user arranged it: sorted by a column's value (not its text) and
// narrowed to the rows that contain a text. Unsorted, it keeps the order the devices were
// found in. A row that changes takes its place in the order and in or out of the filter
// within kRearrangeDelay, together with every other row that changed meanwhile: during a
// scan of thousands of devices rows change hundreds of times a second, and putting the list
// in order at each one would hold the window for most of the scan.
class DeviceRowProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRearrangeDelay{250};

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
    // Where a cell stands in its column's order: by rank, then number, then text, the text as
    // the collator's key, which compares as bytes where the collator would read both texts
    // again. A cell with nothing to compare is `last`, below the others either way.
    struct SortKey {
        bool last = false;
        int rank = 0;
        double number = 0;
        std::optional<QCollatorSortKey> text;
    };
    // What sorting and finding need of a device's row, made from its record once after each
    // change rather than at every comparison: a sort compares each row some twenty times, and
    // every row is searched again at each key typed into the find bar.
    struct Made {
        int keyColumn = -1;
        SortKey key;
        QStringList texts;
        std::optional<bool> found;
    };
    const SortKey& SortKeyOf(int sourceRow, int column) const;
    void RowsChanged();

    DeviceRowModel& rows;
    const UiLanguage language;
    QCollator collator;
    QString findText;
    // One for each row of the records, in their order, made when a sort or the find text
    // first needs it. Rows come on top and usually go at the bottom, where a deque shifts none.
    mutable std::deque<Made> made;
    QTimer rearrange;
};
