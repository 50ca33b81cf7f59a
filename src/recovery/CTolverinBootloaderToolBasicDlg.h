#pragma once
#include "platform/AppContext.h"
#include "platform/TemplatePage.h"
#include "recovery/RecoveryService.h"

#include <netinet/in.h>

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

    bool running = false;
    // The socket and the init broadcast while running; a running service ends with the page.
    RecoveryService service;
    // Written by the main window when the user picks an adapter; read at Start.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    int bindInterface = 0; // the index of the adapter that holds bindAddress
    int hasBindAddress = 0;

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

    MessageBoxes& messages;
    SaveFileAsker& saveFiles;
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
