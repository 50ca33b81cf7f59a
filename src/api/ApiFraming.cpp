#include "api/ApiFraming.h"

#include "platform/DatagramTransport.h"

#include <QStringBuilder>
#include <QtEndian>

#include <exception>
#include <string_view>

namespace {

// Wide already: every request would otherwise widen it anew.
constexpr QStringView kJsonHeaders(u"\r\nAccept: application/json\r\nContent-Type: application/json\r\n");

} // namespace

// Put together in one piece, the token included: a format would be parsed anew for every
// request of a scan, and a path with its token made first would be one more text per request.
QByteArray ApiGet(QStringView path, QStringView token)
{
    return WideToAnsi(QLatin1String("GET ") % path % token % kJsonHeaders % QLatin1String("\r\n"));
}

QByteArray ApiPost(QStringView path, QStringView token, const QString& body)
{
    // The body is made narrow once: its length is counted on the bytes that then go.
    const QByteArray narrowBody = WideToAnsi(body);
    return WideToAnsi(QLatin1String("POST ") % path % token % kJsonHeaders % QLatin1String("Content-Length: ")
                      % QString::number(narrowBody.size()) % QLatin1String("\r\n\r\n"))
           + narrowBody;
}

bool ParseApiReply(QByteArrayView reply, Json::Value& root)
{
    // Searched by the first character and a comparison: Qt's search, and the C library's,
    // set up a table for every call, which made it a twentieth of a large scan's work.
    const std::string_view text(reply.data(), size_t(reply.size()));
    const size_t emptyLine = text.find("\r\n\r\n");
    // Compared exactly: another case, a parameter or a missing line end is not this line.
    if (emptyLine == std::string_view::npos
        || text.find("Content-Type: application/json\r\n") == std::string_view::npos)
        return false;
    const char* body = reply.data() + emptyLine + 4;
    // One reader for every reply: making one costs more than a short reply's parse. Comments
    // are read as ever, just not kept with the values, which nobody reads them from.
    thread_local Json::Reader reader;
    try {
        return reader.parse(body, reply.data() + reply.size(), root, false);
    } catch (const std::exception&) {
        // Past its nesting limit the reader throws instead of failing; any device could send that.
        return false;
    }
}

QString IpToText(const quint8* bytes)
{
    return Ipv4Text(qFromBigEndian<quint32>(bytes));
}

QByteArray WideToAnsi(const QString& text)
{
    return text.toUtf8();
}
