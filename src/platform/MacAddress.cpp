#include "platform/MacAddress.h"

namespace {

// The value of one hex digit, or -1.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<MacAddress> MacAddress::Parse(QStringView text)
{
    if (text.size() != 17)
        return std::nullopt;
    MacAddress mac;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && text[3 * i - 1] != u':')
            return std::nullopt;
        const int high = HexDigit(text[3 * i]);
        const int low = HexDigit(text[3 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        mac.bytes[size_t(i)] = quint8(high << 4 | low);
    }
    return mac;
}

QString MacAddress::Text() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[17];
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text[3 * i - 1] = ':';
        text[3 * i] = kDigits[bytes[size_t(i)] >> 4];
        text[3 * i + 1] = kDigits[bytes[size_t(i)] & 0x0f];
    }
    return QString::fromLatin1(text, sizeof text);
}
