#pragma once
#include "recovery/RecoveryService.h"
#include "widgets/AppContext.h"
#include "widgets/TemplatePage.h"

#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QLineEdit;

// The "Recovery Mode" page (template 130): the view of a recovery service. Start and Stop
// start and stop it on the adapter the main window picked; everything the page and the
// service have to say goes into the log list.
class CTolverinBootloaderToolBasicDlg : public TemplatePage {
    Q_OBJECT
public:
    explicit CTolverinBootloaderToolBasicDlg(const AppContext& context);

    // The log keeps this many lines at most; past it, the oldest line after the opening notes
    // goes. Each line costs some hundreds of bytes in the list, so a full log stays within a
    // few megabytes, and it holds a thousand bootloaders told, more than any bench powers up.
    static constexpr int kMaxLogLines = 5000;

    // Appends a line to the log.
    void OnLog(QString text);

    // The adapter the next Start binds to, as the main window hands over the user's pick; a
    // running service stays on the one it started with.
    void SetAdapter(const Adapter& adapter);
    // No adapter any more: the one picked went while the page did not run.
    void ClearAdapter() { hasBindAddress = 0; }

    // What tests look at: the picked adapter (none until one was), whether the page runs and
    // the service it drives.
    std::optional<Adapter> PickedAdapter() const;
    bool Running() const { return running; }
    RecoveryService& Service() { return service; }

protected:
    bool OnInitDialog() override;

private:
    void OnStartStop();
    void Start();
    void Stop();
    void OnAdapterLost();
    void OnAdapterChanged(AdapterWatch::State state, const QString& newAddress);
    void OnLogDoubleClick();
    void AddLogActions();
    // Appends a line to the log; the line as it stands in the list.
    QListWidgetItem* AddLine(QString text);
    // The address of the selected line's web service; empty when it names none.
    QString SelectedWebAddress() const;
    void OnOpenInBrowser();
    QString LogText() const;
    void OnSaveLog();
    // Writes what was skipped since Start into its one line, the last one while running.
    void ShowSkipped();
    // Lets the oldest line after the notes go once the log is over its bound; true if one went.
    bool TrimLog();

    bool running = false;
    // The socket and the init broadcast while running; a running service ends with the page.
    RecoveryService service;
    // Set by SetAdapter, read at Start: the address and the adapter that holds it;
    // hasBindAddress is 0 until the user picks an adapter.
    QString bindAddress;
    int bindInterface = 0;
    int hasBindAddress = 0;
    MessageBoxes& messages;
    FileAsker& files;
    LinkLauncher& links;
    // A log line's data under this role: the address of the web service it says is open.
    static constexpr int kWebAddressRole = Qt::UserRole;
    QListWidget* logList = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* startButton = nullptr;
    // Above the log: whether the service waits for the adapter's link, or has it back.
    QLabel* linkState = nullptr;
    // The line that says what was skipped since Start; null until something was.
    QListWidgetItem* skippedLine = nullptr;
    qint64 removedLines = 0; // since Start
};
