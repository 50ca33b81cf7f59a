#include "api/ApiFraming.h"

#include <cstdio>
#include <exception>

QString ApiGet(const QString& path)
{
    return QStringLiteral("GET %1\r\nAccept: application/json\r\nContent-Type: application/json\r\n\r\n").arg(path);
}

QString ApiPost(const QString& path, const QString& body)
{
    const qsizetype length = WideToAnsi(body).size();
    return QStringLiteral("POST %1\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                          "Content-Length: %2\r\n\r\n%3")
        .arg(path, QString::number(length), body);
}

bool ParseApiReply(QByteArrayView reply, Json::Value& root)
{
    const qsizetype emptyLine = reply.indexOf(QByteArrayView("\r\n\r\n"));
    // Compared exactly: another case, a parameter or a missing line end is not this line.
    if (emptyLine < 0 || !reply.contains(QByteArrayView("Content-Type: application/json\r\n")))
        return false;
    const QByteArrayView body = reply.sliced(emptyLine + 4);
    Json::Reader reader;
    try {
        return reader.parse(body.data(), body.data() + body.size(), root);
    } catch (const std::exception&) {
        // Past its nesting limit the reader throws instead of failing; any device could send that.
        return false;
    }
}

QString IpToText(const quint8* bytes)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return QString::fromLatin1(text, length);
}

QByteArray WideToAnsi(const QString& text)
{
    return text.toUtf8();
}
