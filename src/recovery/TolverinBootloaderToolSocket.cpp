#include "recovery/TolverinBootloaderToolSocket.h"

#include <QByteArrayView>

namespace {

// Every datagram of the exchange starts with one of these texts and its terminating zero.
constexpr char kInitText[] = "Tolverin init";
constexpr char kCommandText[] = "Tolverin cmd";
constexpr char kInitedText[] = "Tolverin inited";
constexpr char kRefuseText[] = "Tolverin refuse";
constexpr char kSuccessText[] = "Tolverin success";
constexpr char kReturnText[] = "Tolverin return";
constexpr int kMacBytes = MacAddress::size();

// A record: its total length (text + length byte + zero), the text, a zero.
void AppendRecord(QByteArray& datagram, const QByteArray& text)
{
    datagram.append(char(quint8(text.size() + 2)));
    datagram.append(text);
    datagram.append('\0');
}

} // namespace

TolverinBootloaderToolSocket::TolverinBootloaderToolSocket(TolverinBootloaderToolSocketF* callback,
                                                           const AdapterBinding& adapter, MessageBoxes& messages)
    : callback(callback)
    , messages(messages)
{
    if (!Create(adapter)) {
        messages.Show(QStringLiteral("Service UDP Socket Create() failed: %1").arg(LastError()),
                      MessageIcon::Exclamation);
        createFailed = 1;
        return;
    }
    if (const int error = EnableBroadcast())
        messages.Show(QStringLiteral("Turning on broadcast failed with error: %1").arg(error),
                      MessageIcon::Exclamation);
}

TolverinBootloaderToolSocket::~TolverinBootloaderToolSocket() = default;

QByteArray TolverinBootloaderToolSocket::InitDatagram(const QString& password, const MacAddress& target)
{
    QByteArray datagram(kInitText, sizeof kInitText);
    datagram.append(reinterpret_cast<const char*>(target.data()), MacAddress::size());
    if (password.isEmpty())
        return datagram;
    const QByteArray narrow = password.toUtf8();
    if (narrow.size() > kMaxPasswordBytes)
        return {};
    AppendRecord(datagram, QByteArrayLiteral("pwd=") + narrow);
    datagram.append('\0');
    return datagram;
}

int TolverinBootloaderToolSocket::CommandDatagram(const MacAddress& mac, const ParamMap& params, QByteArray* datagram)
{
    QByteArray bytes(kCommandText, sizeof kCommandText);
    bytes.append(reinterpret_cast<const char*>(mac.data()), kMacBytes);
    for (const auto& [key, value] : params) {
        const QByteArray text = (key + QLatin1Char('=') + value).toUtf8();
        // The record, and after it at least the end-of-list zero, must fit.
        if (text.size() > kMaxRecordTextBytes || bytes.size() + text.size() + 3 > kMaxCommandBytes)
            return -7;
        AppendRecord(bytes, text);
    }
    bytes.append('\0');
    *datagram = bytes;
    return 0;
}

void TolverinBootloaderToolSocket::ParseDatagram(TolverinBootloaderToolSocketF& callback, const char* data, int length,
                                                 const QString& sourceAddress)
{
    const int textLength = int(qstrnlen(data, size_t(length)));
    // What follows the text, its zero and the MAC.
    const int remaining = length - textLength - 1 - kMacBytes;
    if (remaining < 0) {
        callback.OnLog({LogLine::Malformed, {}});
        return;
    }
    const QByteArrayView text(data, textLength);
    const MacAddress mac = MacAddress::FromBytes(data + textLength + 1);
    const char* rest = data + textLength + 1 + kMacBytes;
    if (text == QByteArrayView(kInitedText)) {
        callback.OnLog({LogLine::DeviceFound, mac.Text()});
        ParamMap params;
        ParseParams(params, rest, remaining);
        callback.OnDeviceInited(mac, sourceAddress, params);
    } else if (text == QByteArrayView(kRefuseText)) {
        callback.OnLog({LogLine::PasswordNeeded, mac.Text()});
    } else if (text == QByteArrayView(kSuccessText)) {
        callback.OnDeviceSucceeded(mac);
    } else if (text == QByteArrayView(kReturnText)) {
        callback.OnDeviceReturn(mac, reinterpret_cast<const quint8*>(rest), remaining);
    }
}

void TolverinBootloaderToolSocket::ParseParams(ParamMap& params, const char* records, int length)
{
    int position = 0;
    while (position < length && records[position] != 0) {
        // The text ends at its own zero; the length byte only says where the next record starts.
        const int start = position + 1;
        const QByteArrayView text(records + start, qsizetype(qstrnlen(records + start, size_t(length - start))));
        const qsizetype equals = text.indexOf('=');
        if (equals >= 0)
            params.insert({QString::fromUtf8(text.first(equals)), QString::fromUtf8(text.sliced(equals + 1))});
        position += quint8(records[position]);
    }
}

void TolverinBootloaderToolSocket::SendInit()
{
    if (createFailed)
        return;
    const QByteArray datagram = InitDatagram(password, target);
    if (!datagram.isEmpty())
        SendDatagram(datagram.constData(), int(datagram.size()));
}

int TolverinBootloaderToolSocket::SendCommand(const MacAddress& mac, ParamMap params)
{
    QByteArray datagram;
    if (const int result = CommandDatagram(mac, params, &datagram))
        return result;
    SendDatagram(datagram.constData(), int(datagram.size()));
    return 0;
}

int TolverinBootloaderToolSocket::SendDatagram(const char* data, int length)
{
    const int sent = SendBroadcast(data, length);
    if (sent == -1 && !IsWouldBlock(LastError()))
        callback->OnLog({LogLine::SendFailed, QString::number(LastError())});
    return sent;
}

void TolverinBootloaderToolSocket::OnReceive(int)
{
    char buffer[kReceiveBufferBytes];
    QString sender;
    const int length = ReceiveFrom(buffer, kReceiveBufferBytes, &sender);
    if (length < 0) {
        if (IsWouldBlock(LastError()))
            return;
        // Closed before the box: while it is up, the event loop must not report the socket again.
        Close();
        messages.Show(QStringLiteral("Error occurred"), MessageIcon::Exclamation);
        return;
    }
    // An empty datagram is valid UDP that any host on the segment can send, so it must not end
    // the service; one that filled the buffer may have been cut short and is never parsed.
    if (length == 0 || length >= kReceiveBufferBytes)
        return;
    ParseDatagram(*callback, buffer, length, sender);
}
