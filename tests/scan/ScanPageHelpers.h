#pragma once
// Shared by the Scan Device page tests: the page's controls and a way through its modal dialogs.
#include "TestSupport.h"

#include "mgmt/CTolverinBootloaderToolWebmngDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>

#include <functional>
#include <memory>

inline QPushButton* ScanButton(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QPushButton>(1021);
}
inline QPushButton* ConfigNetworkButton(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QPushButton>(1022);
}
inline QPushButton* ConfigWirelessButton(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QPushButton>(1051);
}
inline QLineEdit* UserNameEdit(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QLineEdit>(1037);
}
inline QLineEdit* PasswordEdit(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QLineEdit>(1050);
}
inline QTableView* DeviceList(const CTolverinBootloaderToolWebmngDlg& page)
{
    return page.GetDlgItem<QTableView>(1019);
}

inline QString Cell(const CTolverinBootloaderToolWebmngDlg& page, int row, int column)
{
    const QAbstractItemModel* model = DeviceList(page)->model();
    return model->data(model->index(row, column)).toString();
}

inline int RowOf(const CTolverinBootloaderToolWebmngDlg& page, const QString& macText)
{
    for (int row = 0; row < DeviceList(page)->model()->rowCount(); ++row)
        if (Cell(page, row, 0) == macText)
            return row;
    return -1;
}

// Adds rows to the selection in the order given, as clicks with Ctrl held would.
inline void SelectRows(const CTolverinBootloaderToolWebmngDlg& page, std::initializer_list<int> rows)
{
    QTableView* view = DeviceList(page);
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Runs `open`; once `dialog` is up, `step` runs in it. A dialog that `step` leaves open
// is cancelled, so no test can hang on it. True when the dialog was shown.
inline bool ClickThroughDialog(const std::function<void()>& open, TemplateDialog& dialog,
                               const std::function<void()>& step)
{
    struct Seen {
        bool fired = false;
        bool shown = false;
    };
    auto seen = std::make_shared<Seen>();
    QTimer::singleShot(0, &dialog, [seen, &dialog, step] {
        seen->fired = true;
        seen->shown = dialog.isVisible();
        if (seen->shown)
            step();
        if (dialog.isVisible())
            dialog.reject();
    });
    open();
    return QTest::qWaitFor([&] { return seen->fired; }, 1000) && seen->shown;
}

// Clicks `button`; the rest as above.
inline bool ClickThroughDialog(QPushButton* button, TemplateDialog& dialog, const std::function<void()>& step)
{
    return ClickThroughDialog([button] { button->click(); }, dialog, step);
}
