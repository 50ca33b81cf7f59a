#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <json/json.h>

// The device API's texts: HTTP-like requests and replies, one per management datagram.
// Narrow text, on the wire and inside JSON, is UTF-8 throughout.

// The request text, as the narrow bytes that go on the wire, of a GET of `path` followed by
// `token` (both inserted verbatim).
QByteArray ApiGet(QStringView path, QStringView token = {});
// The same of a POST of `path` followed by `token`, with a JSON body; Content-Length counts
// the body's narrow bytes.
QByteArray ApiPost(QStringView path, QStringView token, const QString& body);

// True when the reply has an empty line and the exact line "Content-Type: application/json\r\n"
// and its body (everything after the first empty line) parses as JSON. Without the two lines
// `root` is left untouched; a body that fails to parse leaves what the reader had built. The
// reply is taken as the bytes it arrived as: nothing of it is converted.
bool ParseApiReply(QByteArrayView reply, Json::Value& root);

// Four bytes in network order as dotted decimal.
QString IpToText(const quint8* bytes);

// The whole text, every character, as narrow bytes.
QByteArray WideToAnsi(const QString& text);
