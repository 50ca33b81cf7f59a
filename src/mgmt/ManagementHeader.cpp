/*
 * Converts between a ManagementHeader and its bytes on the wire. ManagementDatagram sizes one
 * buffer for header and payload and has EncodeHeader fill the front; DecodeHeader reads the same
 * offsets back once length and tag have passed.
 */
#include "mgmt/ManagementHeader.h"

#include <cstring>

namespace {

// The tag is compared together with its terminating zero.
constexpr char kTag[9] = {'K', 'e', 'l', '-', 'V', 'o', 'r', 'a', '\0'};
constexpr int kSeqOffset = 10;
constexpr int kDestinationOffset = 14;

} // namespace

void EncodeHeader(const ManagementHeader& header, char* out)
{
    // Zeroes the gaps between the fields, which nothing below writes: the buffer may arrive
    // uninitialized, as ManagementDatagram's does.
    std::memset(out, 0, ManagementHeader::kLength);
    std::memcpy(out, kTag, sizeof kTag);
    out[kSeqOffset] = char(header.seq & 0xff);
    out[kSeqOffset + 1] = char(header.seq >> 8);
    std::memcpy(out + kDestinationOffset, header.destination.data(), MacAddress::size());
    std::memcpy(out + ManagementHeader::kSourceOffset, header.source.data(), MacAddress::size());
}

QByteArray ManagementDatagram(const ManagementHeader& header, QByteArrayView payload)
{
    QByteArray datagram(ManagementHeader::kLength + payload.size(), Qt::Uninitialized);
    EncodeHeader(header, datagram.data());
    if (!payload.isEmpty())
        std::memcpy(datagram.data() + ManagementHeader::kLength, payload.data(), size_t(payload.size()));
    return datagram;
}

std::optional<ManagementHeader> DecodeHeader(const char* data, qsizetype length)
{
    // Length first, so that the comparison never reads past a short datagram.
    if (length < ManagementHeader::kLength || std::memcmp(data, kTag, sizeof kTag) != 0)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const quint8*>(data);
    ManagementHeader header;
    // Read as unsigned: 0x92, 0x34 give 0x3492, where a signed char would spread its top bit over
    // the high byte.
    header.seq = quint16(bytes[kSeqOffset] | bytes[kSeqOffset + 1] << 8);
    header.destination = MacAddress::FromBytes(bytes + kDestinationOffset);
    header.source = MacAddress::FromBytes(bytes + ManagementHeader::kSourceOffset);
    return header;
}
