#pragma once
#include <QByteArray>
#include <QtGlobal>

// 16 digest bytes as 32 lower-case hex characters, high nibble first.
QByteArray HexDigest(const quint8* digest);

// The login digest of the device API, a chain of three MD5 sums over narrow texts:
//   H1 = MD5(password "\n"), H2 = MD5(H1 prefix user "\n"), H3 = MD5(H2 nonce "\n")
// with the digest prefix the firmware shares. Inputs are hashed whole, whatever their length.
QByteArray LoginDigest(const QByteArray& userName, const QByteArray& password, const QByteArray& nonce);
// H2 alone, the same for every nonce: what a login needs of the user name and password.
QByteArray LoginSecret(const QByteArray& userName, const QByteArray& password);
// H3 of H2 (`secret`) and the nonce.
QByteArray LoginAnswer(const QByteArray& secret, const QByteArray& nonce);
