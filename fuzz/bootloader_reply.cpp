// Bootloader replies as any host on the segment may send them: the reply text, the MAC and
// the parameter records, through the parser the socket calls, then what the Recovery Mode
// page does with a found device (joins its parameters, answers its MAC with "mode=httpd").
// The record-list parser also gets the whole input on its own.
#include "FuzzSupport.h"

#include "recovery/BootloaderCodec.h"
#include "recovery/TolverinBootloaderToolSocket.h"

namespace {

class PageStandIn : public TolverinBootloaderToolSocketF {
public:
    PageStandIn(const char* begin, const char* end)
        : begin(begin)
        , end(end)
    {
    }

    void OnLog(LogLine) override {}

    void OnDeviceInited(const MacAddress& mac, QString, ParamMap params) override
    {
        CheckMac(mac);
        QString line;
        for (const auto& [key, value] : params) {
            // The key is what stands before the first "=".
            FUZZ_CHECK(!key.contains(QLatin1Char('=')));
            line += key + QLatin1Char('=') + value + QLatin1Char(';');
        }
        QByteArray command;
        FUZZ_CHECK(
            BootloaderCodec::CommandDatagram(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}}, &command)
            == 0);
        FUZZ_CHECK(command.size() == 32);
    }

    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override
    {
        CheckMac(mac);
        FUZZ_CHECK(length >= 0);
        CheckInside(data, length);
        // What follows the MAC is handed on to the datagram's last byte.
        FUZZ_CHECK(reinterpret_cast<const char*>(data) + length == end);
    }

private:
    // The MAC handed on is the one that stands, inside the datagram, after the text's zero.
    void CheckMac(const MacAddress& mac) const
    {
        const auto* at = reinterpret_cast<const quint8*>(begin + qstrnlen(begin, size_t(end - begin)) + 1);
        CheckInside(at, 6);
        FUZZ_CHECK(mac == MacAddress::FromBytes(at));
    }

    void CheckInside(const quint8* bytes, int count) const
    {
        const auto* first = reinterpret_cast<const char*>(bytes);
        FUZZ_CHECK(first >= begin && first + count <= end);
    }

    const char* begin;
    const char* end;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The socket never parses what fills its receive buffer.
    if (size >= size_t(TolverinBootloaderToolSocket::kReceiveBufferBytes))
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    PageStandIn page(bytes, bytes + size);
    BootloaderCodec::ParseDatagram(page, bytes, int(size), QStringLiteral("10.213.0.2"));

    ParamMap params;
    BootloaderCodec::ParseParams(params, bytes, int(size));
    return 0;
}
