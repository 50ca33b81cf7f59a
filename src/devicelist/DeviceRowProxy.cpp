#include "devicelist/DeviceRowProxy.h"

#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// Where a cell stands in the column's order: by rank, then number, then text. A cell with
// nothing to compare (a row the session has not filled, a station without a link) is
// `last`, below the others whichever way the column is sorted.
struct Key {
    bool last = false;
    int rank = 0;
    double number = 0;
    QString text;
};

Key Last()
{
    return {true, 0, 0, {}};
}

Key Ranked(int rank, double number = 0, const QString& text = {})
{
    return {false, rank, number, text};
}

// The numeric value of a dotted IPv4 address, or none.
std::optional<quint32> AddressValue(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (QStringView part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || octet > 255)
            return std::nullopt;
        value = value << 8 | octet;
    }
    return value;
}

// A cell that may list several addresses: by its first one's value, the rest by text; what
// is no address at all goes after the addresses.
Key AddressKey(const QString& cell)
{
    if (cell.isEmpty())
        return Last();
    const QStringView first = QStringView(cell).left(cell.indexOf(u' '));
    if (const std::optional<quint32> value = AddressValue(first))
        return Ranked(0, double(*value), cell);
    return Ranked(1, 0, cell);
}

Key NumberKey(const QString& text)
{
    if (text.isEmpty())
        return Last();
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? Ranked(0, number, text) : Ranked(1, 0, text);
}

// The order a technician reads the outcome in: what worked, what needs a look, what failed.
int StatusRank(ListedStatus status)
{
    switch (status) {
    case ListedStatus::Applied:
        return 0;
    case ListedStatus::Finish:
        return 1;
    case ListedStatus::Unconfirmed:
        return 2;
    case ListedStatus::NoReply:
        return 3;
    case ListedStatus::Running:
        return 4;
    case ListedStatus::NotApplied:
        return 5;
    case ListedStatus::Deny:
        return 6;
    case ListedStatus::Error:
        return 7;
    }
    return 8;
}

// Stations by their signal in dBm, then masters by how many stations they hold; a station
// without a link and a master without a station have no link.
Key LinkKey(const DeviceShown& shown)
{
    if (!shown.hasResult)
        return Last();
    if (shown.stationCount == 0)
        return shown.users > 0 ? Ranked(2, double(shown.users)) : Last();
    Key key = NumberKey(shown.signal);
    key.rank = key.rank == 0 ? 0 : 1;
    return key;
}

Key KeyOf(const devInfo& device, int column, UiLanguage language)
{
    const DeviceShown& shown = device.shown;
    switch (column) {
    case 0: {
        quint64 value = 0;
        for (int i = 0; i < MacAddress::size(); ++i)
            value = value << 8 | device.mac[i];
        return Ranked(0, double(value));
    }
    case 1:
        return AddressKey(shown.ipAddress);
    case 2:
        return AddressKey(shown.netmask);
    case kDeviceStatusColumn:
        return shown.written ? Ranked(StatusRank(shown.status)) : Last();
    case 8:
        return shown.hasResult ? NumberKey(shown.channel) : Last();
    case 9:
        return LinkKey(shown);
    }
    const QString text = DeviceCellText(device, column, language);
    return text.isEmpty() ? Last() : Ranked(1, 0, text);
}

// The user's locale, in the interface's language. The C locale collates by code point and
// knows no numeric mode, so there English rules order the texts.
QLocale LocaleOf(UiLanguage language)
{
    if (language == UiLanguage::Chinese)
        return QLocale(QLocale::Chinese, QLocale::China);
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English) : system;
}

} // namespace

DeviceRowProxy::DeviceRowProxy(DeviceRowModel& rows, UiLanguage language, QObject* parent)
    : QSortFilterProxyModel(parent)
    , rows(rows)
    , language(language)
    , collator(LocaleOf(language))
{
    // "v2.10" after "v2.9", as a technician reads firmware versions.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // What is made of the rows follows them ahead of the proxy's own handlers, which filter a
    // new row at once and every row after a reset.
    made.resize(size_t(rows.rowCount()));
    connect(&rows, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        made.insert(made.begin() + first, size_t(last - first + 1), Made());
        RowsChanged();
    });
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        made.erase(made.begin() + first, made.begin() + last + 1);
    });
    connect(&rows, &QAbstractItemModel::modelReset, this,
            [this] { made.assign(size_t(this->rows.rowCount()), Made()); });
    connect(&rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        std::fill(made.begin() + from.row(), made.begin() + to.row() + 1, Made());
        RowsChanged();
    });
    setSourceModel(&rows);
    // A new row is filtered as it comes, and placed by the next rearrangement.
    setDynamicSortFilter(false);
    rearrange.setSingleShot(true);
    rearrange.setInterval(kRearrangeDelay);
    // Started by the first change and not again by the next ones, so that a steady stream of
    // changes cannot put the rearrangement off for good.
    connect(&rearrange, &QTimer::timeout, this, &QSortFilterProxyModel::invalidate);
}

void DeviceRowProxy::SetFindText(const QString& text)
{
    if (text == findText)
        return;
    findText = text;
    for (Made& row : made) {
        row.found.reset();
        if (text.isEmpty())
            row.texts.clear();
    }
    // All at once, not row by row: rows that come back are put in their places, and the list
    // is told one change, not one for each run of rows that goes or comes.
    rearrange.stop();
    invalidate();
}

QList<int> DeviceRowProxy::SourceRows(const QList<int>& shownRows) const
{
    QList<int> sourceRows;
    sourceRows.reserve(shownRows.size());
    for (int row : shownRows)
        sourceRows << mapToSource(index(row, 0)).row();
    return sourceRows;
}

void DeviceRowProxy::RowsChanged()
{
    if ((sortColumn() >= 0 || !findText.isEmpty()) && !rearrange.isActive())
        rearrange.start();
}

const DeviceRowProxy::SortKey& DeviceRowProxy::SortKeyOf(int sourceRow, int column) const
{
    Made& row = made[size_t(sourceRow)];
    if (row.keyColumn != column) {
        const devInfo* device = rows.Device(sourceRow);
        const Key key = device ? ::KeyOf(*device, column, language) : Last();
        row.key = {key.last, key.rank, key.number, std::nullopt};
        if (!key.text.isEmpty())
            row.key.text = collator.sortKey(key.text);
        row.keyColumn = column;
    }
    return row.key;
}

bool DeviceRowProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const SortKey& a = SortKeyOf(left.row(), left.column());
    const SortKey& b = SortKeyOf(right.row(), left.column());
    // The view asks the other way round for a descending order; the cells without a value
    // stay at the bottom either way.
    if (a.last != b.last)
        return sortOrder() == Qt::AscendingOrder ? b.last : a.last;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.number != b.number)
        return a.number < b.number;
    if (!a.text || !b.text)
        return !a.text && b.text.has_value();
    return a.text->compare(*b.text) < 0;
}

bool DeviceRowProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (findText.isEmpty())
        return true;
    Made& row = made[size_t(sourceRow)];
    if (!row.found) {
        if (row.texts.isEmpty()) {
            const devInfo* device = rows.Device(sourceRow);
            if (!device)
                return false;
            for (int column = 0; column < kDeviceColumnCount; ++column)
                row.texts << DeviceCellText(*device, column, language);
        }
        row.found = std::any_of(row.texts.cbegin(), row.texts.cend(),
                                [this](const QString& text) { return text.contains(findText, Qt::CaseInsensitive); });
    }
    return *row.found;
}
