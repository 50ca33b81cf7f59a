#pragma once
#include "platform/MacAddress.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <json/json.h>

class TolverinBootloaderToolUdpSocket;

// The device API's texts: HTTP-like requests and replies, one per management datagram.
// Narrow text, on the wire and inside JSON, is UTF-8 throughout.

// Frames a GET of `path` (inserted verbatim) and sends it through `socket` to the device
// `mac`. Whether the send was refused is not reported: the request then simply goes unanswered.
void ApiGet(TolverinBootloaderToolUdpSocket& socket, const MacAddress& mac, const QString& path);
// As ApiGet, with a JSON body; Content-Length counts the body's narrow bytes.
void ApiPost(TolverinBootloaderToolUdpSocket& socket, const MacAddress& mac, const QString& path, const QString& body);

// True when the reply has an empty line and the exact line "Content-Type: application/json\r\n"
// and its body (everything after the first empty line) parses as JSON. Without the two lines
// `root` is left untouched; a body that fails to parse leaves what the reader had built.
bool ParseApiReply(const QString& reply, Json::Value& root);

// Four bytes in network order as dotted decimal.
QString IpToText(const quint8* bytes);

// The whole text, every character, as narrow bytes.
QByteArray WideToAnsi(const QString& text);
