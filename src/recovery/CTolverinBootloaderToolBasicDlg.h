#pragma once
#include "platform/TemplatePage.h"
#include "recovery/TolverinBootloaderToolSocket.h"

#include <netinet/in.h>

#include <memory>

class QListWidget;
class QPushButton;
class QLineEdit;

// The "Recovery Mode" page (template 130): while started it broadcasts the bootloader init
// every 500 ms, and tells every bootloader that answers to open its web service. All it and
// its socket have to say goes into the log list.
class CTolverinBootloaderToolBasicDlg : public TemplatePage, public TolverinBootloaderToolSocketF {
    Q_OBJECT
public:
    CTolverinBootloaderToolBasicDlg();
    ~CTolverinBootloaderToolBasicDlg() override;

    void OnLog(QString text) override;
    void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) override;
    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override;

    bool running = false;
    // Owned while the service runs; released on Stop or with the page.
    std::unique_ptr<TolverinBootloaderToolSocket> socket;
    int timerId = 0;
    // Written by the main window when the user picks an adapter; read at Start.
    const sockaddr_in* bindAddress = nullptr;
    int bindAddressLength = 0;
    int hasBindAddress = 0;

protected:
    bool OnInitDialog() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnStartStop();
    void Start();
    void Stop();
    void OnLogDoubleClick();

    QListWidget* logList = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* startButton = nullptr;
};
