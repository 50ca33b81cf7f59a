#include "recovery/CTolverinBootloaderToolBasicDlg.h"

#include "platform/AdapterSource.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimerEvent>

namespace {

constexpr int kInitPeriodMs = 500;

} // namespace

CTolverinBootloaderToolBasicDlg::CTolverinBootloaderToolBasicDlg()
    : TemplatePage(130)
{
}

CTolverinBootloaderToolBasicDlg::~CTolverinBootloaderToolBasicDlg() = default;

bool CTolverinBootloaderToolBasicDlg::OnInitDialog()
{
    logList = GetDlgItem<QListWidget>(1007);
    passwordEdit = GetDlgItem<QLineEdit>(1012);
    startButton = GetDlgItem<QPushButton>(1010);
    connect(startButton, &QPushButton::clicked, this, &CTolverinBootloaderToolBasicDlg::OnStartStop);
    connect(logList, &QListWidget::itemDoubleClicked, this, &CTolverinBootloaderToolBasicDlg::OnLogDoubleClick);
    for (int id = 2050; id <= 2054; ++id)
        OnLog(LoadString(id));
    return true;
}

void CTolverinBootloaderToolBasicDlg::OnLog(QString text)
{
    // Appended without scrolling to it, so a line the user is reading stays where it is.
    logList->addItem(text);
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
        ShowMessageBox(LoadString(2061), MessageIcon::Exclamation);
        return;
    }
    startButton->setEnabled(false);
    QString addressText;
    if (hasBindAddress) {
        if (AddressToText(bindAddress, bindAddressLength, &addressText))
            OnLog(LoadString(2059).replace(QLatin1String("%s"), addressText));
    } else {
        OnLog(LoadString(2060));
    }
    socket = std::make_unique<TolverinBootloaderToolSocket>(this, addressText);
    if (!password.isEmpty())
        socket->password = password;
    timerId = startTimer(kInitPeriodMs);
    startButton->setText(LoadString(2056));
    OnLog(LoadString(2057));
    running = true;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::Stop()
{
    startButton->setEnabled(false);
    socket.reset();
    killTimer(timerId);
    timerId = 0;
    startButton->setText(LoadString(2055));
    OnLog(LoadString(2058));
    running = false;
    startButton->setEnabled(true);
}

void CTolverinBootloaderToolBasicDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId && socket)
        socket->SendInit();
    TemplatePage::timerEvent(event);
}

void CTolverinBootloaderToolBasicDlg::OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params)
{
    QString line;
    for (const auto& [key, value] : params)
        line += key + QLatin1Char('=') + value + QLatin1Char(';');
    if (!line.isEmpty())
        OnLog(line);
    socket->SendCommand(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}});
    OnLog(QStringLiteral("设备WEB服务已打开，设备IP地址：") + sourceAddress);
}

void CTolverinBootloaderToolBasicDlg::OnDeviceReturn(const MacAddress&, const quint8*, int)
{
}

void CTolverinBootloaderToolBasicDlg::OnLogDoubleClick()
{
    const QList<QListWidgetItem*> selected = logList->selectedItems();
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selected.first()->text());
}
