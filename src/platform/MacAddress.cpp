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
    // Pairs joined by colons or by dashes, as Linux and Windows print them, or groups of four
    // joined by dots, as switches do; one separator throughout.
    const bool dotted = text.size() == 14;
    if (!dotted && text.size() != 17)
        return std::nullopt;
    const int group = dotted ? 4 : 2;
    const QChar separator = text[group];
    if (dotted ? separator != u'.' : separator != u':' && separator != u'-')
        return std::nullopt;
    MacAddress mac;
    int digits = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if ((at + 1) % (group + 1) == 0) {
            if (text[at] != separator)
                return std::nullopt;
            continue;
        }
        const int digit = HexDigit(text[at]);
        if (digit < 0)
            return std::nullopt;
        mac.bytes[size_t(digits / 2)] = quint8(mac.bytes[size_t(digits / 2)] << 4 | digit);
        ++digits;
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
