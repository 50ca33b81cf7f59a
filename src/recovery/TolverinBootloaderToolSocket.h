#pragma once
#include "platform/DatagramTransport.h"
#include "platform/MessageBox.h"
#include "recovery/BootloaderCodec.h"
#include "recovery/TolverinBootloaderToolSocketF.h"

#include <QString>

#include <memory>

// The tool's side of the bootloader interrupt exchange: broadcasts "Tolverin init", answers a
// stopped bootloader with "Tolverin cmd" and reports the replies to its owner. The bytes are
// BootloaderCodec's; they travel on a transport.
class TolverinBootloaderToolSocket : public DatagramReceiver {
public:
    static constexpr int kMaxPasswordBytes = BootloaderCodec::kMaxPasswordBytes;
    static constexpr int kReceiveBufferBytes = 2048;

    // Opens `transport` on the adapter (no address: any). Failures show a message box.
    TolverinBootloaderToolSocket(TolverinBootloaderToolSocketF* callback, const Adapter& adapter,
                                 MessageBoxes& messages, std::unique_ptr<DatagramTransport> transport);
    ~TolverinBootloaderToolSocket() override;

    // Broadcasts the init datagram, with the password record when a password is set.
    void SendInit();
    // 0 once the command datagram went to SendDatagram, -7 when a record does not fit (nothing sent).
    int SendCommand(const MacAddress& mac, ParamMap params);
    // Broadcast to port 1467; the count sent or -1 (a failure other than would-block is logged).
    int SendDatagram(const char* data, int length);

    // Whether the transport could not be opened: nothing is sent then.
    bool CreateFailed() const { return createFailed; }
    const DatagramTransport& Transport() const { return *transport; }
    // Empty: none.
    void SetPassword(const QString& text) { password = text; }
    const QString& Password() const { return password; }
    // The device the init asks to stop; the others boot normally. Every device by default.
    void SetTarget(const MacAddress& mac) { target = mac; }

    void OnDatagram(QByteArrayView bytes, const Endpoint& sender) override;
    void OnReceiveFailed(int error) override;

private:
    TolverinBootloaderToolSocketF* callback;
    MessageBoxes& messages;
    std::unique_ptr<DatagramTransport> transport;
    bool createFailed = false;
    QString password;
    MacAddress target = MacAddress::Broadcast();
};
