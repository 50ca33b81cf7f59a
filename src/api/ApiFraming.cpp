#include "api/ApiFraming.h"

#include <QStringBuilder>

#include <cstdio>
#include <exception>

namespace {

const QLatin1String kJsonHeaders("\r\nAccept: application/json\r\nContent-Type: application/json\r\n");

} // namespace

// Put together in one piece: a format would be parsed anew for every request of a scan.
QString ApiGet(const QString& path)
{
    return QLatin1String("GET ") % path % kJsonHeaders % QLatin1String("\r\n");
}

QString ApiPost(const QString& path, const QString& body)
{
    return QLatin1String("POST ") % path % kJsonHeaders % QLatin1String("Content-Length: ")
           % QString::number(WideToAnsi(body).size()) % QLatin1String("\r\n\r\n") % body;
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
