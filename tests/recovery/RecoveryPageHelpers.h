#pragma once
// Shared by the Recovery Mode page tests: the page as the main window leaves it, and its log.
#include "recovery/CTolverinBootloaderToolBasicDlg.h"

#include <QListWidget>
#include <QPushButton>

#include <arpa/inet.h>

// An IPv4 socket address as the adapter list hands it over.
inline sockaddr_in AdapterAddress(const QByteArray& dotted)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, dotted.constData(), &address.sin_addr);
    return address;
}

inline void SelectAdapter(CTolverinBootloaderToolBasicDlg& page, const sockaddr_in& address)
{
    page.bindAddress = &address;
    page.bindAddressLength = int(sizeof address);
    page.hasBindAddress = 1;
}

inline QStringList LogLines(const CTolverinBootloaderToolBasicDlg& page)
{
    QStringList lines;
    const auto* list = page.GetDlgItem<QListWidget>(1007);
    for (int row = 0; row < list->count(); ++row)
        lines << list->item(row)->text();
    return lines;
}

// The lines after the five opening ones.
inline QStringList NewLogLines(const CTolverinBootloaderToolBasicDlg& page)
{
    return LogLines(page).mid(5);
}

inline QPushButton* StartButton(const CTolverinBootloaderToolBasicDlg& page)
{
    return page.GetDlgItem<QPushButton>(1010);
}
