#pragma once
#include "platform/MacAddress.h"
#include "recovery/LogLine.h"

#include <QString>
#include <QtGlobal>

#include <map>

// Parameters of bootloader datagrams. QString's operator< compares UTF-16 code units, which is
// the order the records go out in; insert() keeps the value a key already has.
using ParamMap = std::map<QString, QString>;

// What a TolverinBootloaderToolSocket reports to its owner. `data` points into the received
// datagram and is valid only during the call.
class TolverinBootloaderToolSocketF {
public:
    virtual ~TolverinBootloaderToolSocketF() = default;
    virtual void OnLog(LogLine line) = 0;
    virtual void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) = 0;
    virtual void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) = 0;
    // "Tolverin success": the bootloader took the command. Nothing more needs doing.
    virtual void OnDeviceSucceeded(const MacAddress&) {}
};
