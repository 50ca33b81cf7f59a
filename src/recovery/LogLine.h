#pragma once
#include "platform/StringTable.h"

#include <QString>

// One line of the Recovery log as data: what happened and the value it is written with, so
// that each front end words it its own way. The window shows Text().
struct LogLine {
    // The lines of the bootloader exchange itself, whose texts are fixed and the same in
    // every language. Any other id is a number of the string table.
    enum Fixed : int {
        Malformed = 1,  // "收到错误格式报文": a reply too short for its text, zero and MAC
        DeviceFound,    // "发现设备：" and the MAC text
        PasswordNeeded, // "需要正确密码的设备：" and the MAC text
        SendFailed,     // "Socket failed to send: " and the error number
        Parameters,     // an inited bootloader's parameters, each "key=value;"
        WebServiceOpen, // "设备WEB服务已打开，设备IP地址：" and the address to browse to
    };

    int id = 0;
    // The MAC text, error number, parameters or address; for a string-table text with "%s",
    // what stands in for it.
    QString value;

    QString Text(UiLanguage language) const;
};

// The one line that says what the Recovery service left undone since Start (answers of
// bootloaders already told, answers that found the commands' ration spent) and how many of
// the oldest lines the log let go.
QString SkippedLine(qint64 repeated, qint64 overRate, qint64 removedLines, UiLanguage language);
