#pragma once
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The 26-byte header every management datagram begins with, sent or received:
//   0  "Kel-Vora" and a zero byte    10  sequence number, least significant byte first
//   14 destination MAC               20  source MAC                26  payload
// Bytes 9, 12 and 13 are sent as zero and not looked at on receipt.
struct ManagementHeader {
    static constexpr int kLength = 26;
    static constexpr int kSourceOffset = 20;

    quint16 seq = 0; // 0 in the probe and in discovery replies
    MacAddress destination;
    MacAddress source;
};

// Writes the header into the first ManagementHeader::kLength bytes of `out`.
void EncodeHeader(const ManagementHeader& header, char* out);
// The header followed by `payload`.
QByteArray ManagementDatagram(const ManagementHeader& header, QByteArrayView payload = {});
// The header of `length` bytes at `data`; none when they are fewer than a header or do not
// begin with the tag and its zero.
std::optional<ManagementHeader> DecodeHeader(const char* data, qsizetype length);
