#pragma once
// Shared by the Recovery Mode page tests: the page as the main window leaves it, and its log.
#include "TestSupport.h"

#include "recovery/CTolverinBootloaderToolBasicDlg.h"

#include <QListWidget>
#include <QPushButton>

#include <arpa/inet.h>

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

// The line that tells a found device's web service is open at `address`, by default the
// namespace's device side.
inline QString WebLine(const QString& address = DeviceAddress())
{
    return QStringLiteral("设备WEB服务已打开，设备IP地址：") + address;
}

inline QPushButton* StartButton(const CTolverinBootloaderToolBasicDlg& page)
{
    return page.GetDlgItem<QPushButton>(1010);
}
