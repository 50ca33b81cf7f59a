#pragma once
#include <QString>

// One line of the Recovery log as data: what happened and the value it is written with, so
// that each front end words it its own way (LogLineText).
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
};
