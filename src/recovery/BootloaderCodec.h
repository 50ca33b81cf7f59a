#pragma once
#include "platform/MacAddress.h"
#include "recovery/TolverinBootloaderToolSocketF.h"

#include <QByteArray>
#include <QString>

// The bytes of the bootloader interrupt exchange, without a socket: the "Tolverin init" and
// "Tolverin cmd" datagrams the tool sends and the replies it recognises. Every text on the
// wire is UTF-8.
namespace BootloaderCodec {

// Longest password (UTF-8 bytes) whose "pwd=" record fits the 256-byte init datagram.
inline constexpr int kMaxPasswordBytes = 228;
// Longest record text (UTF-8 bytes) whose length byte still fits in one byte.
inline constexpr int kMaxRecordTextBytes = 253;
inline constexpr int kMaxCommandBytes = 512;

// The init datagram for the target (every device, or one), 20 bytes, or 27 + n with a
// password of n UTF-8 bytes. Empty when the password is longer than kMaxPasswordBytes.
QByteArray InitDatagram(const QString& password, const MacAddress& target = MacAddress::Broadcast());
// Writes the command datagram for `mac`; 0, or -7 when a record text is longer than
// kMaxRecordTextBytes or the datagram would exceed kMaxCommandBytes.
int CommandDatagram(const MacAddress& mac, const ParamMap& params, QByteArray* datagram);
// Recognises one reply of `length` bytes from `sourceAddress` and tells `callback`.
void ParseDatagram(TolverinBootloaderToolSocketF& callback, const char* data, int length, const QString& sourceAddress);
// Decodes a record list into params.
void ParseParams(ParamMap& params, const char* records, int length);

} // namespace BootloaderCodec
