#pragma once
#include "platform/AsyncUdpSocket.h"
#include "platform/MessageBox.h"
#include "recovery/TolverinBootloaderToolSocketF.h"

#include <QByteArray>
#include <QString>

// The tool's side of the bootloader interrupt exchange: broadcasts "Tolverin init", answers a
// stopped bootloader with "Tolverin cmd" and reports the replies to its owner. Every text on
// the wire is UTF-8. The datagrams are built and parsed by the static members, which need no
// socket.
class TolverinBootloaderToolSocket : public AsyncUdpSocket {
public:
    // Longest password (UTF-8 bytes) whose "pwd=" record fits the 256-byte init datagram.
    static constexpr int kMaxPasswordBytes = 228;
    // Longest record text (UTF-8 bytes) whose length byte still fits in one byte.
    static constexpr int kMaxRecordTextBytes = 253;
    static constexpr int kMaxCommandBytes = 512;
    static constexpr int kReceiveBufferBytes = 2048;

    // Held to the adapter (no address: any). Failures show a message box.
    TolverinBootloaderToolSocket(TolverinBootloaderToolSocketF* callback, const AdapterBinding& adapter,
                                 MessageBoxes& messages);
    ~TolverinBootloaderToolSocket() override;

    // Broadcasts the init datagram, with the password record when `password` is set.
    void SendInit();
    // 0 once the command datagram went to SendDatagram, -7 when a record does not fit (nothing sent).
    int SendCommand(const MacAddress& mac, ParamMap params);
    // Broadcast to port 1467; the count sent or -1 (a failure other than would-block is logged).
    int SendDatagram(const char* data, int length);

    // The init datagram for the target (every device, or one), 20 bytes, or 27 + n with a
    // password of n UTF-8 bytes. Empty when the password is longer than kMaxPasswordBytes.
    static QByteArray InitDatagram(const QString& password, const MacAddress& target = MacAddress::Broadcast());
    // Writes the command datagram for `mac`; 0, or -7 when a record text is longer than
    // kMaxRecordTextBytes or the datagram would exceed kMaxCommandBytes.
    static int CommandDatagram(const MacAddress& mac, const ParamMap& params, QByteArray* datagram);
    // Recognises one reply of `length` bytes from `sourceAddress` and tells `callback`.
    static void ParseDatagram(TolverinBootloaderToolSocketF& callback, const char* data, int length,
                              const QString& sourceAddress);
    // Decodes a record list into params.
    static void ParseParams(ParamMap& params, const char* records, int length);

    int createFailed = 0;
    QString password;
    // The device the init asks to stop; the others boot normally.
    MacAddress target = MacAddress::Broadcast();

protected:
    void OnReceive(int errorCode) override;

private:
    TolverinBootloaderToolSocketF* callback;
    MessageBoxes& messages;
};
