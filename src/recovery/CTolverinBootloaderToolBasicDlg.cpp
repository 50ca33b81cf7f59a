#include "recovery/CTolverinBootloaderToolBasicDlg.h"

#include "platform/AdapterSource.h"
#include "platform/SaveFile.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

CTolverinBootloaderToolBasicDlg::CTolverinBootloaderToolBasicDlg(const AppContext& context)
    : TemplatePage(130, context.language)
    , service(context.messages)
    , messages(context.messages)
    , saveFiles(context.saveFiles)
{
    connect(&service, &RecoveryService::Logged, this, [this](const LogLine& line) { OnLog(line.Text(language)); });
    connect(&service, &RecoveryService::SkipsChanged, this, &CTolverinBootloaderToolBasicDlg::ShowSkipped);
}

bool CTolverinBootloaderToolBasicDlg::OnInitDialog()
{
    logList = GetDlgItem<QListWidget>(1007);
    passwordEdit = GetDlgItem<QLineEdit>(1012);
    startButton = GetDlgItem<QPushButton>(1010);
    connect(startButton, &QPushButton::clicked, this, &CTolverinBootloaderToolBasicDlg::OnStartStop);
    connect(logList, &QListWidget::itemDoubleClicked, this, &CTolverinBootloaderToolBasicDlg::OnLogDoubleClick);
    AddLogActions();
    for (int id = 2050; id <= 2054; ++id)
        OnLog(LoadString(id, language));
    return true;
}

// The log's context menu: Copy All and Save Log, both the whole log as plain text.
void CTolverinBootloaderToolBasicDlg::AddLogActions()
{
    auto* copy = new QAction(LoadString(2210, language), logList);
    auto* save = new QAction(LoadString(2211, language) + QChar(0x2026), logList);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(LogText()); });
    connect(save, &QAction::triggered, this, &CTolverinBootloaderToolBasicDlg::OnSaveLog);
    logList->addActions({copy, save});
    logList->setContextMenuPolicy(Qt::ActionsContextMenu);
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
        saveFiles.Ask(this, LoadString(2211, language), {{LoadString(2212, language), QStringLiteral("txt")}});
    if (choice)
        SaveFile(choice->path, LogText().toUtf8(), messages, language);
}

void CTolverinBootloaderToolBasicDlg::OnLog(QString text)
{
    // Appended without scrolling to it, so a line the user is reading stays where it is; the
    // line of what was skipped stays last while the service runs.
    if (skippedLine && service.Running())
        logList->insertItem(logList->count() - 1, text);
    else
        logList->addItem(text);
    if (TrimLog())
        ShowSkipped();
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
    QString addressText;
    if (hasBindAddress) {
        if (AddressToText(bindAddress, bindAddressLength, &addressText))
            OnLog(LoadString(2059, language).replace(QLatin1String("%s"), addressText));
    } else {
        OnLog(LoadString(2060, language));
    }
    service.Start(addressText, password);
    startButton->setText(LoadString(2056, language));
    running = true;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::Stop()
{
    startButton->setEnabled(false);
    service.Stop();
    // What was skipped stays said, above "Service exited"; the next Start says its own.
    skippedLine = nullptr;
    startButton->setText(LoadString(2055, language));
    running = false;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::OnLogDoubleClick()
{
    const QList<QListWidgetItem*> selected = logList->selectedItems();
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selected.first()->text());
}
