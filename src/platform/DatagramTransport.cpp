#include "platform/DatagramTransport.h"

#include <cerrno>

QString Endpoint::AddressText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

bool DatagramTransport::IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}
