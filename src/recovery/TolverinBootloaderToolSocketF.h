#pragma once
#include <QString>
#include <QtGlobal>

#include <map>

// Parameters of bootloader datagrams. QString's operator< compares UTF-16 code units, which is
// the order the records go out in; insert() keeps the value a key already has.
using ParamMap = std::map<QString, QString>;

// What a TolverinBootloaderToolSocket reports to its owner. The MAC pointers point into the
// received datagram and are valid only during the call.
class TolverinBootloaderToolSocketF {
public:
    virtual ~TolverinBootloaderToolSocketF() = default;
    virtual void OnLog(QString text) = 0;
    virtual void OnDeviceInited(const quint8* mac, QString sourceAddress, ParamMap params) = 0;
    virtual void OnDeviceReturn(const quint8* mac, const quint8* data, int length) = 0;
};
