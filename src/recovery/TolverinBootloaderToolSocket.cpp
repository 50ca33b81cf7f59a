#include "recovery/TolverinBootloaderToolSocket.h"

TolverinBootloaderToolSocket::TolverinBootloaderToolSocket(TolverinBootloaderToolSocketF* callback,
                                                           const Adapter& adapter, MessageBoxes& messages,
                                                           std::unique_ptr<DatagramTransport> transport)
    : callback(callback)
    , messages(messages)
    , transport(std::move(transport))
{
    if (const int error = this->transport->Open(adapter, this, DatagramTransport::Load::Light)) {
        messages.Show(QStringLiteral("Service UDP Socket Create() failed: %1").arg(error), MessageIcon::Exclamation);
        createFailed = true;
        return;
    }
    if (const int error = this->transport->EnableBroadcast())
        messages.Show(QStringLiteral("Turning on broadcast failed with error: %1").arg(error),
                      MessageIcon::Exclamation);
}

TolverinBootloaderToolSocket::~TolverinBootloaderToolSocket() = default;

void TolverinBootloaderToolSocket::SendInit()
{
    if (createFailed)
        return;
    const QByteArray datagram = BootloaderCodec::InitDatagram(password, target);
    if (!datagram.isEmpty())
        SendDatagram(datagram.constData(), int(datagram.size()));
}

int TolverinBootloaderToolSocket::SendCommand(const MacAddress& mac, ParamMap params)
{
    QByteArray datagram;
    if (const int result = BootloaderCodec::CommandDatagram(mac, params, &datagram))
        return result;
    SendDatagram(datagram.constData(), int(datagram.size()));
    return 0;
}

int TolverinBootloaderToolSocket::SendDatagram(const char* data, int length)
{
    const int sent = transport->SendTo(QByteArrayView(data, length), kDeviceBroadcast);
    if (sent == -1 && !DatagramTransport::IsWouldBlock(transport->LastError()))
        callback->OnLog({LogLine::SendFailed, QString::number(transport->LastError())});
    return sent;
}

void TolverinBootloaderToolSocket::OnReceiveFailed(int)
{
    // Closed before the box: while it is up, the event loop must not report the transport again.
    transport->Close();
    messages.Show(QStringLiteral("Error occurred"), MessageIcon::Exclamation);
}

void TolverinBootloaderToolSocket::OnDatagram(QByteArrayView bytes, const Endpoint& sender)
{
    // An empty datagram is valid UDP that any host on the segment can send, so it must not end
    // the service; one that fills the receive buffer would have been cut short and is never parsed.
    if (bytes.isEmpty() || bytes.size() >= kReceiveBufferBytes)
        return;
    BootloaderCodec::ParseDatagram(*callback, bytes.data(), int(bytes.size()), sender.AddressText());
}
