/*
 * Turns host-order IPv4 addresses into text and tells passing send errors from the rest.
 */
#include "platform/DatagramTransport.h"

#include <cerrno>

QString Ipv4Text(quint32 address)
{
    // By hand: a formatter took more than the rest of a discovery reply's handling.
    char text[16];
    int length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift < 24)
            text[length++] = '.';
        const unsigned value = (address >> shift) & 0xff;
        if (value >= 100)
            text[length++] = char('0' + value / 100);
        // Tested on the whole value, so an inner zero stays: 105 gives 1, 0, 5, while 7 gives one
        // digit.
        if (value >= 10)
            text[length++] = char('0' + value / 10 % 10);
        text[length++] = char('0' + value % 10);
    }
    return QString::fromLatin1(text, length);
}

QString Endpoint::AddressText() const
{
    return Ipv4Text(address);
}

bool DatagramTransport::IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}
