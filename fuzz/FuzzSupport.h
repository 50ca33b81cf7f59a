#pragma once
// What the fuzz targets share: a check that ends the run with its condition, message boxes
// and diagnostics that go nowhere, a management socket with nothing behind it, and an input
// cut into pieces.
#include "mgmt/TolverinBootloaderToolUdpSocket.h"
#include "platform/AsyncUdpSocket.h"
#include "platform/Diagnostics.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QTime>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// A broken property is a finding like a sanitizer report: say which and stop.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Takes messages and diagnostics and shows them nowhere.
class Ignored : public MessageBoxes, public Diagnostics {
public:
    void Show(const QString&, MessageIcon) override {}
    bool Ask(const QString&) override { return false; }
    void Write(const QByteArray&) override {}
};

inline constexpr MacAddress kFuzzLocalMac(0x02, 0x00, 0x00, 0x00, 0x00, 0x01);

// A management socket that never had an operating-system socket: its bind address is not an
// address, so creation fails before anything is opened. What would be sent is kept here. The
// clock stands still so that every run of an input is the same.
class OfflineSocket : public TolverinBootloaderToolUdpSocket {
public:
    OfflineSocket(TolverinBootloaderToolUdpSocketF* callback, Ignored& ignored)
        : TolverinBootloaderToolUdpSocket(callback, kFuzzLocalMac, Adapter::At(0, QStringLiteral("offline")),
                                          std::make_unique<AsyncUdpSocket>(), ignored, ignored,
                                          [] { return QTime(10, 0, 0); })
    {
    }

    int SendDatagram(const char* data, int length) override
    {
        sent.emplace_back(data, length);
        return length;
    }

    std::vector<QByteArray> sent;
};

// Reads an input front to back; past its end every read is empty.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size)
        : data(reinterpret_cast<const char*>(data))
        , size(size)
    {
    }

    bool AtEnd() const { return position >= size; }
    quint8 Byte() { return AtEnd() ? 0 : quint8(data[position++]); }
    QByteArray Bytes(size_t count)
    {
        const size_t taken = std::min(count, size - position);
        const QByteArray bytes(data + position, qsizetype(taken));
        position += taken;
        return bytes;
    }
    QByteArray Rest() { return Bytes(size - position); }

private:
    const char* data;
    size_t size;
    size_t position = 0;
};
