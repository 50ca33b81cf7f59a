#include "recovery/BootloaderCodec.h"

#include <QByteArrayView>

namespace BootloaderCodec {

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

QByteArray InitDatagram(const QString& password, const MacAddress& target)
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

int CommandDatagram(const MacAddress& mac, const ParamMap& params, QByteArray* datagram)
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

void ParseDatagram(TolverinBootloaderToolSocketF& callback, const char* data, int length, const QString& sourceAddress)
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

void ParseParams(ParamMap& params, const char* records, int length)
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

} // namespace BootloaderCodec
