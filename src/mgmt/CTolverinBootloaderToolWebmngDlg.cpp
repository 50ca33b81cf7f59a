#include "mgmt/CTolverinBootloaderToolWebmngDlg.h"

#include "config/AddressPlanText.h"
#include "devicelist/AddressPlanRollout.h"
#include "devicelist/DeviceExport.h"
#include "mgmt/DeviceFindBar.h"
#include "platform/UserSettings.h"
#include "widgets/SaveFile.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableView>
#include <QUrl>

#include <algorithm>

namespace {

// Netmask (2) and Address Mode (6) are 2 pixels wide: there, but hidden until widened. Status
// (5) holds its longest texts whole, "Running" and "No reply".
constexpr int kColumnWidths[DeviceRowModel::kColumnCount] = {105, 100, 2, 90, 70, 55, 2, 40, 100, 80, 120, 120};
// The widths were chosen for an 8-point font whose dialog unit is 6 pixels across; a wider
// font gets proportionally wider columns, so that a whole MAC text still fits its column.
constexpr int kDesignBaseX = 6;
constexpr int kHiddenWidth = 2;
constexpr int kMinAddressLength = 8;

} // namespace

CTolverinBootloaderToolWebmngDlg::CTolverinBootloaderToolWebmngDlg(const AppContext& context)
    : TemplatePage(140, context.language)
    , service(context.messages, context.diagnostics)
    , rows(service.Sessions(), context.language)
    , shownRows(rows, context.language)
    , networkDialog(context.language, context.messages, this)
    , wirelessDialog(context.language, this)
    , planDialog(context.language, this)
    , messages(context.messages)
    , links(context.links)
    , files(context.files)
{
    connect(&service, &ScanService::AdapterLost, this, &CTolverinBootloaderToolWebmngDlg::OnAdapterLost);
    connect(&service, &ScanService::AdapterChanged, this, &CTolverinBootloaderToolWebmngDlg::OnAdapterChanged);
}

bool CTolverinBootloaderToolWebmngDlg::OnInitDialog()
{
    deviceList = GetDlgItem<QTableView>(1019);
    userNameEdit = GetDlgItem<QLineEdit>(1037);
    passwordEdit = GetDlgItem<QLineEdit>(1050);
    scanButton = GetDlgItem<QPushButton>(1021);
    // The rest of the line that "Devices found:" begins, above the list. A label's new text
    // reaches a screen reader as well as the eye.
    linkState = new QLabel(this);
    linkState->setGeometry(Units().ToPixels(QRect(60, 7, 420, 9)));

    deviceList->setModel(&shownRows);
    deviceList->setShowGrid(true);
    QHeaderView* header = deviceList->horizontalHeader();
    header->setMinimumSectionSize(0);
    // The list opens in the order the devices were found; a header's third click returns to it.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    deviceList->setSortingEnabled(true);
    for (int column = 0; column < DeviceRowModel::kColumnCount; ++column)
        deviceList->setColumnWidth(column, kColumnWidths[column] == kHiddenWidth
                                               ? kHiddenWidth
                                               : kColumnWidths[column] * Units().baseX / kDesignBaseX);
    userNameEdit->setText(UserSettings::UserName().value_or(QStringLiteral("admin")));

    connect(scanButton, &QPushButton::clicked, this, &CTolverinBootloaderToolWebmngDlg::OnScan);
    connect(GetDlgItem<QPushButton>(1022), &QPushButton::clicked, this,
            &CTolverinBootloaderToolWebmngDlg::OnConfigNetwork);
    connect(deviceList, &QTableView::doubleClicked, this, &CTolverinBootloaderToolWebmngDlg::OnDeviceListDblClk);
    // Enter on a row does what a double-click does. Not the view's "activated", which some
    // styles emit on a single click.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), deviceList, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this,
                [this] { OnDeviceListDblClk(deviceList->selectionModel()->currentIndex()); });
    }
    connect(GetDlgItem<QPushButton>(1051), &QPushButton::clicked, this,
            &CTolverinBootloaderToolWebmngDlg::OnConfigWireless);
    AddListActions();
    return true;
}

// The list's context menu: Copy (the selected rows, also Ctrl+C), Save List (every row,
// shown or not), Find (the find bar, also Ctrl+F anywhere on the page), Apply Address Plan
// (also Ctrl+O anywhere on the page) and Save as Address Plan.
void CTolverinBootloaderToolWebmngDlg::AddListActions()
{
    auto* copy = new QAction(LoadString(2206, language), deviceList);
    auto* save = new QAction(LoadString(2207, language) + QChar(0x2026), deviceList);
    auto* find = new QAction(LoadString(2390, language) + QChar(0x2026), deviceList);
    auto* applyPlan = new QAction(LoadString(2381, language) + QChar(0x2026), deviceList);
    auto* savePlan = new QAction(LoadString(2382, language) + QChar(0x2026), deviceList);
    // The view's own Ctrl+C copies one cell; the list's copies the rows, as the menu does.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &CTolverinBootloaderToolWebmngDlg::OnCopyRows);
    connect(save, &QAction::triggered, this, &CTolverinBootloaderToolWebmngDlg::OnSaveList);
    connect(find, &QAction::triggered, this, &CTolverinBootloaderToolWebmngDlg::OpenFindBar);
    applyPlan->setShortcut(QKeySequence::Open);
    applyPlan->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(applyPlan, &QAction::triggered, this, &CTolverinBootloaderToolWebmngDlg::OnApplyPlan);
    connect(savePlan, &QAction::triggered, this, &CTolverinBootloaderToolWebmngDlg::OnSaveAsPlan);
    deviceList->addActions({copy, save, find, applyPlan, savePlan});
    addActions({find, applyPlan});
    deviceList->setContextMenuPolicy(Qt::ActionsContextMenu);

    findBar = new DeviceFindBar(language, this);
    findBar->hide();
    connect(findBar, &DeviceFindBar::TextChanged, &shownRows, &DeviceRowProxy::SetFindText);
    connect(findBar, &DeviceFindBar::CloseRequested, this, &CTolverinBootloaderToolWebmngDlg::CloseFindBar);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&shownRows, signal, this, &CTolverinBootloaderToolWebmngDlg::UpdateFindCount);
    connect(&shownRows, &QAbstractItemModel::modelReset, this, &CTolverinBootloaderToolWebmngDlg::UpdateFindCount);
    connect(&shownRows, &QAbstractItemModel::layoutChanged, this, &CTolverinBootloaderToolWebmngDlg::UpdateFindCount);

    const auto update = [this, copy, save, savePlan] {
        copy->setEnabled(deviceList->selectionModel()->hasSelection());
        save->setEnabled(rows.rowCount() > 0);
        savePlan->setEnabled(rows.rowCount() > 0);
    };
    update();
    connect(deviceList->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, update);
    connect(&rows, &QAbstractItemModel::modelReset, this, update);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, update);
    // Queued: the box waits for the user, and the datagram that filled the list is handled first.
    connect(
        &service, &ScanService::ListFull, this,
        [this] { messages.Show(LoadString(2291, language).arg(service.Sessions().MaxDevices()), MessageIcon::None); },
        Qt::QueuedConnection);
}

void CTolverinBootloaderToolWebmngDlg::OnScan()
{
    scanButton->setEnabled(false);
    if (scanning)
        StopScan();
    else
        StartScan();
    scanButton->setEnabled(true);
}

void CTolverinBootloaderToolWebmngDlg::SetAdapter(const Adapter& adapter)
{
    bindAddress = adapter.address;
    bindInterface = adapter.interfaceIndex;
    bindMac = adapter.mac;
    hasBindAddress = 1;
}

std::optional<Adapter> CTolverinBootloaderToolWebmngDlg::PickedAdapter() const
{
    if (!hasBindAddress)
        return std::nullopt;
    return Adapter::At(bindInterface, bindAddress, bindMac);
}

void CTolverinBootloaderToolWebmngDlg::StartScan()
{
    service.Sessions().Clear();
    if (!hasBindAddress || bindAddress.isEmpty()) {
        messages.Show(LoadString(2113, language), MessageIcon::Exclamation);
        return;
    }
    userNameEdit->setEnabled(false);
    passwordEdit->setEnabled(false);
    linkState->clear();
    // The name the devices are asked with is kept for the next run; the password never is.
    UserSettings::SetUserName(userNameEdit->text());
    // A socket that could not be created has said so; the page scans on regardless, and
    // its probes do nothing until the next Scan.
    service.Start(*PickedAdapter(), userNameEdit->text(), passwordEdit->text());
    scanButton->setText(LoadString(2112, language));
    scanning = true;
}

void CTolverinBootloaderToolWebmngDlg::StopScan()
{
    // The rows stay for the user to read; the next Scan empties them.
    service.Stop();
    linkState->clear();
    userNameEdit->setEnabled(true);
    passwordEdit->setEnabled(true);
    scanButton->setText(LoadString(2111, language));
    scanning = false;
}

void CTolverinBootloaderToolWebmngDlg::OnAdapterLost()
{
    const QString name = service.AdapterName();
    // Idle before the message is read: the adapter will not come back as it was.
    StopScan();
    messages.Show(AdapterStateText(AdapterWatch::State::Gone, name, {}, language), MessageIcon::Exclamation);
}

void CTolverinBootloaderToolWebmngDlg::OnAdapterChanged(AdapterWatch::State state, const QString& newAddress)
{
    linkState->setText(AdapterStateText(state, service.AdapterName(), newAddress, language));
}

void CTolverinBootloaderToolWebmngDlg::OnConfigNetwork()
{
    networkDialog.deviceCount = int(SelectedRows().size());
    ConfigSelected(networkDialog);
}

void CTolverinBootloaderToolWebmngDlg::OnConfigWireless()
{
    ConfigSelected(wirelessDialog);
}

template <class Dialog> void CTolverinBootloaderToolWebmngDlg::ConfigSelected(Dialog& dialog)
{
    if (SelectedRows().isEmpty()) {
        messages.Show(LoadString(2114, language), MessageIcon::None);
        return;
    }
    if (!service.Scanning()) {
        messages.Show(LoadString(2115, language), MessageIcon::None);
        return;
    }
    // Probes and replies go on while the dialog is up: rows may come and go above the
    // selection, so it is read again once the dialog has closed.
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // The adapter may have been lost while the dialog was up, and the scan stopped with it.
    if (!service.Scanning())
        return;
    const QString settings = dialog.GetConfig();
    for (int row : SelectedRows())
        service.Push(rows.Mac(row), settings);
}

// Only shown rows can be selected: a row the find bar hides leaves the selection.
QList<int> CTolverinBootloaderToolWebmngDlg::SelectedRows() const
{
    QList<int> shown;
    for (const QModelIndex& index : deviceList->selectionModel()->selectedRows())
        shown << index.row();
    std::sort(shown.begin(), shown.end());
    return shownRows.SourceRows(shown);
}

void CTolverinBootloaderToolWebmngDlg::OpenFindBar()
{
    if (findBar->isHidden()) {
        listGeometry = deviceList->geometry();
        const int barHeight = findBar->sizeHint().height();
        deviceList->setGeometry(listGeometry.adjusted(0, 0, 0, -barHeight));
        findBar->setGeometry(listGeometry.left(), listGeometry.bottom() + 1 - barHeight, listGeometry.width(),
                             barHeight);
        findBar->show();
        UpdateFindCount();
    }
    findBar->Edit()->setFocus(Qt::ShortcutFocusReason);
    findBar->Edit()->selectAll();
}

void CTolverinBootloaderToolWebmngDlg::CloseFindBar()
{
    if (findBar->isHidden())
        return;
    findBar->hide();
    findBar->Edit()->clear();
    deviceList->setGeometry(listGeometry);
    deviceList->setFocus(Qt::OtherFocusReason);
}

void CTolverinBootloaderToolWebmngDlg::UpdateFindCount()
{
    if (!findBar->isHidden())
        findBar->SetCount(shownRows.rowCount(), rows.rowCount());
}

void CTolverinBootloaderToolWebmngDlg::OnDeviceListDblClk(const QModelIndex& index)
{
    // The cell may list several addresses, each followed by a blank; the first one is opened.
    // It is whatever the device reported, so only a dotted-decimal IPv4 address goes to the
    // desktop, never a host name or a path.
    static const QRegularExpression ipv4(
        QStringLiteral("^%1(\\.%1){3}$").arg(QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")));
    const devInfo* device = index.isValid() ? rows.Device(shownRows.mapToSource(index).row()) : nullptr;
    const QString address = device ? DeviceCellText(*device, 1, language).section(QLatin1Char(' '), 0, 0) : QString();
    if (address.size() < kMinAddressLength || !ipv4.match(address).hasMatch())
        return;
    // The desktop is handed the address as a URL would carry it.
    links.Open(QString::fromLatin1(QUrl(QStringLiteral("http://") + address).toEncoded()));
}

void CTolverinBootloaderToolWebmngDlg::OnCopyRows()
{
    QGuiApplication::clipboard()->setText(RowsText(rows.Devices(SelectedRows()), language, RowsFor::Clipboard));
}

void CTolverinBootloaderToolWebmngDlg::OnSaveList()
{
    const std::optional<SaveChoice> choice = files.Ask(
        this, LoadString(2207, language),
        {{LoadString(2208, language), QStringLiteral("csv")}, {LoadString(2209, language), QStringLiteral("json")}});
    if (!choice)
        return;
    const std::vector<const devInfo*> devices = rows.Devices();
    SaveFile(choice->path, choice->type == 0 ? ExportCsv(devices) : ExportJson(devices), messages, language);
}

void CTolverinBootloaderToolWebmngDlg::OnApplyPlan()
{
    if (!service.Scanning()) {
        messages.Show(LoadString(2115, language), MessageIcon::None);
        return;
    }
    const std::optional<QString> path =
        files.AskOpen(this, LoadString(2381, language), {{LoadString(2208, language), QStringLiteral("csv")}});
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        messages.Show(LoadString(2319, language).arg(*path, file.errorString()), MessageIcon::Exclamation);
        return;
    }
    // One byte past the bound is enough to refuse it, however large the file.
    const AddressPlan plan = ReadAddressPlan(file.read(kMaxPlanBytes + 1));
    if (plan.fault != PlanFault::None) {
        messages.Show(PlanRefusalText(*path, plan, language), MessageIcon::Exclamation);
        return;
    }
    std::vector<PlanLine> lines = PreviewPlan(plan.devices, service.Sessions());
    const std::map<MacAddress, QString> texts = RolloutTexts(lines);
    planDialog.SetPlan(*path, std::move(lines));
    // The scan may have stopped while the preview was up, the adapter lost with it.
    if (planDialog.DoModal() != QDialog::Accepted || !service.Scanning())
        return;
    service.Configure(texts);
}

void CTolverinBootloaderToolWebmngDlg::OnSaveAsPlan()
{
    const std::optional<SaveChoice> choice =
        files.Ask(this, LoadString(2382, language), {{LoadString(2208, language), QStringLiteral("csv")}});
    if (!choice)
        return;
    // Read once the dialog has closed: rows may have come and gone while it was up.
    QList<int> chosen = SelectedRows();
    if (chosen.isEmpty()) {
        for (int row = 0; row < shownRows.rowCount(); ++row)
            chosen << shownRows.mapToSource(shownRows.index(row, 0)).row();
    }
    const std::vector<const devInfo*> devices = rows.Devices(chosen);
    int leftOut = 0;
    if (SaveFile(choice->path, AddressPlanCsv(devices, &leftOut), messages, language) && leftOut > 0)
        messages.Show(LoadString(2397, language).arg(leftOut), MessageIcon::None);
}
