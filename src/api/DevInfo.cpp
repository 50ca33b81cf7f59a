#include "api/DevInfo.h"

QString MacText(const quint8* mac)
{
    // "%02x:%02x:%02x:%02x:%02x:%02x", written out by hand: every reply of a scan comes
    // through here, and a printf-style formatter was one of a large scan's biggest costs.
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[17];
    for (int i = 0; i < 6; ++i) {
        text[3 * i] = kDigits[mac[i] >> 4];
        text[3 * i + 1] = kDigits[mac[i] & 0x0f];
        if (i < 5)
            text[3 * i + 2] = ':';
    }
    return QString::fromLatin1(text, 17);
}
