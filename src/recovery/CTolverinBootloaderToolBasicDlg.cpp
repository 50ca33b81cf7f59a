#include "recovery/CTolverinBootloaderToolBasicDlg.h"

#include "recovery/LogLineText.h"
#include "widgets/SaveFile.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>

CTolverinBootloaderToolBasicDlg::CTolverinBootloaderToolBasicDlg(const AppContext& context)
    : TemplatePage(130, context.language)
    , service(context.messages)
    , messages(context.messages)
    , files(context.files)
    , links(context.links)
{
    connect(&service, &RecoveryService::Logged, this, [this](const LogLine& line) {
        QListWidgetItem* item = AddLine(LogLineText(line, language));
        // The address is kept with its line, so that the line's text is never read back.
        if (line.id == LogLine::WebServiceOpen)
            item->setData(kWebAddressRole, line.value);
    });
    connect(&service, &RecoveryService::AdapterLost, this, &CTolverinBootloaderToolBasicDlg::OnAdapterLost);
    connect(&service, &RecoveryService::AdapterChanged, this, &CTolverinBootloaderToolBasicDlg::OnAdapterChanged);
    connect(&service, &RecoveryService::SkipsChanged, this, &CTolverinBootloaderToolBasicDlg::ShowSkipped);
}

bool CTolverinBootloaderToolBasicDlg::OnInitDialog()
{
    logList = GetDlgItem<QListWidget>(1007);
    passwordEdit = GetDlgItem<QLineEdit>(1012);
    startButton = GetDlgItem<QPushButton>(1010);
    // Between the page's top and the log, where nothing of the template stands. A label's new
    // text reaches a screen reader as well as the eye.
    linkState = new QLabel(this);
    linkState->setGeometry(Units().ToPixels(QRect(16, 4, 354, 10)));
    connect(startButton, &QPushButton::clicked, this, &CTolverinBootloaderToolBasicDlg::OnStartStop);
    connect(logList, &QListWidget::itemDoubleClicked, this, &CTolverinBootloaderToolBasicDlg::OnLogDoubleClick);
    AddLogActions();
    for (int id = 2050; id <= 2054; ++id)
        OnLog(LoadString(id, language));
    return true;
}

// The log's context menu: Copy All and Save Log, both the whole log as plain text; Open in
// Browser on a line that says where a bootloader's web service is.
void CTolverinBootloaderToolBasicDlg::AddLogActions()
{
    auto* open = new QAction(LoadString(2300, language), logList);
    auto* copy = new QAction(LoadString(2210, language), logList);
    auto* save = new QAction(LoadString(2211, language) + QChar(0x2026), logList);
    open->setVisible(false);
    connect(open, &QAction::triggered, this, &CTolverinBootloaderToolBasicDlg::OnOpenInBrowser);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(LogText()); });
    connect(save, &QAction::triggered, this, &CTolverinBootloaderToolBasicDlg::OnSaveLog);
    // A right-click selects the line under the pointer before the menu opens.
    connect(logList, &QListWidget::itemSelectionChanged, open,
            [this, open] { open->setVisible(!SelectedWebAddress().isEmpty()); });
    logList->addActions({open, copy, save});
    logList->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString CTolverinBootloaderToolBasicDlg::SelectedWebAddress() const
{
    const QList<QListWidgetItem*> selected = logList->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(kWebAddressRole).toString();
}

void CTolverinBootloaderToolBasicDlg::OnOpenInBrowser()
{
    const QString address = SelectedWebAddress();
    if (address.isEmpty())
        return;
    const QString url = QString::fromLatin1(QUrl(QStringLiteral("http://") + address).toEncoded());
    if (OpenInBrowser(links, url) <= 32)
        messages.Show(LoadString(2301, language).arg(url), MessageIcon::Exclamation);
}

QString CTolverinBootloaderToolBasicDlg::LogText() const
{
    QString text;
    for (int row = 0; row < logList->count(); ++row)
        text += logList->item(row)->text() + QLatin1Char('\n');
    return text;
}

void CTolverinBootloaderToolBasicDlg::OnSaveLog()
{
    const std::optional<SaveChoice> choice =
        files.Ask(this, LoadString(2211, language), {{LoadString(2212, language), QStringLiteral("txt")}});
    if (choice)
        SaveFile(choice->path, LogText().toUtf8(), messages, language);
}

void CTolverinBootloaderToolBasicDlg::OnLog(QString text)
{
    AddLine(std::move(text));
}

QListWidgetItem* CTolverinBootloaderToolBasicDlg::AddLine(QString text)
{
    // Appended without scrolling to it, so a line the user is reading stays where it is; the
    // line of what was skipped stays last while the service runs.
    auto* item = new QListWidgetItem(std::move(text));
    if (skippedLine && service.Running())
        logList->insertItem(logList->count() - 1, item);
    else
        logList->addItem(item);
    if (TrimLog())
        ShowSkipped();
    return item;
}

bool CTolverinBootloaderToolBasicDlg::TrimLog()
{
    constexpr int kNotes = 5; // the opening notes stay
    if (logList->count() <= kMaxLogLines)
        return false;
    delete logList->takeItem(kNotes);
    ++removedLines;
    return true;
}

void CTolverinBootloaderToolBasicDlg::ShowSkipped()
{
    if (!skippedLine) {
        if (!service.Running())
            return;
        logList->addItem(QString());
        skippedLine = logList->item(logList->count() - 1);
        TrimLog();
    }
    const RecoveryService::Skips& skips = service.Skipped();
    skippedLine->setText(SkippedLine(skips.repeated, skips.overRate, removedLines, language));
}

void CTolverinBootloaderToolBasicDlg::OnStartStop()
{
    if (running)
        Stop();
    else
        Start();
}

void CTolverinBootloaderToolBasicDlg::SetAdapter(const Adapter& adapter)
{
    bindAddress = adapter.address;
    bindInterface = adapter.interfaceIndex;
    hasBindAddress = 1;
}

std::optional<Adapter> CTolverinBootloaderToolBasicDlg::PickedAdapter() const
{
    if (!hasBindAddress)
        return std::nullopt;
    return Adapter::At(bindInterface, bindAddress);
}

void CTolverinBootloaderToolBasicDlg::Start()
{
    const QString password = passwordEdit->text();
    if (password.toUtf8().size() > TolverinBootloaderToolSocket::kMaxPasswordBytes) {
        messages.Show(LoadString(2061, language), MessageIcon::Exclamation);
        return;
    }
    startButton->setEnabled(false);
    skippedLine = nullptr;
    removedLines = 0;
    linkState->clear();
    // Without an address the service listens on every adapter.
    Adapter adapter;
    if (hasBindAddress) {
        if (!bindAddress.isEmpty()) {
            adapter = *PickedAdapter();
            OnLog(LoadString(2059, language).replace(QLatin1String("%s"), adapter.address));
        }
    } else {
        OnLog(LoadString(2060, language));
    }
    service.Start(adapter, password);
    startButton->setText(LoadString(2056, language));
    running = true;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::Stop()
{
    startButton->setEnabled(false);
    service.Stop();
    linkState->clear();
    // What was skipped stays said, above "Service exited"; the next Start says its own.
    skippedLine = nullptr;
    startButton->setText(LoadString(2055, language));
    running = false;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::OnAdapterLost()
{
    const QString name = service.AdapterName();
    // Stopped before the message is read: the adapter will not come back as it was.
    Stop();
    messages.Show(AdapterStateText(AdapterWatch::State::Gone, name, {}, language), MessageIcon::Exclamation);
}

void CTolverinBootloaderToolBasicDlg::OnAdapterChanged(AdapterWatch::State state, const QString& newAddress)
{
    const QString text = AdapterStateText(state, service.AdapterName(), newAddress, language);
    OnLog(text);
    linkState->setText(text);
}

void CTolverinBootloaderToolBasicDlg::OnLogDoubleClick()
{
    const QList<QListWidgetItem*> selected = logList->selectedItems();
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selected.first()->text());
}
