/*
 * Each MD5 sum enters the next as 32 hex characters, not as 16 raw bytes, and LoginDigest is
 * LoginSecret followed by LoginAnswer.
 */
#include "api/LoginDigest.h"

#include "BuildConfig.h"

#include <QCryptographicHash>

namespace {

QByteArray HexMd5(const QByteArray& bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    return HexDigest(reinterpret_cast<const quint8*>(digest.constData()));
}

} // namespace

QByteArray HexDigest(const quint8* digest)
{
    // fromRawData copies nothing: the view reads the caller's 16 bytes until toHex has built its
    // own array.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(digest), 16).toHex();
}

QByteArray LoginDigest(const QByteArray& userName, const QByteArray& password, const QByteArray& nonce)
{
    return LoginAnswer(LoginSecret(userName, password), nonce);
}

QByteArray LoginSecret(const QByteArray& userName, const QByteArray& password)
{
    const QByteArray h1 = HexMd5(password + '\n');
    return HexMd5(h1 + QByteArray(kDigestPrefix) + userName + '\n');
}

QByteArray LoginAnswer(const QByteArray& secret, const QByteArray& nonce)
{
    return HexMd5(secret + nonce + '\n');
}
