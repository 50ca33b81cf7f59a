// Request texts as they go into the datagram, and the checks a reply must pass before its
// body is parsed.
#include "api/ApiFraming.h"

#include <QTest>

namespace {

// FastWriter puts a value on one line and ends it with a newline, so each expected root in the
// tables below ends in \n, and blanks or line breaks in a reply's body do not reach the
// comparison.
std::string Written(const Json::Value& value)
{
    // toStdString-style text is kept as std::string here; parseReply turns it into a QByteArray
    // for QCOMPARE.
    return Json::FastWriter().write(value);
}

} // namespace

// Most tests here are a pair: Qt Test runs the slot ending in _data first, then the slot of the
// same name once for each row it added. QFETCH finds a column by its name and type, so a column
// renamed or retyped in one slot must be changed in the other.
class TestApiFraming : public QObject {
    Q_OBJECT
private slots:
    // The expected bytes fix the order of the headers and the request line, which carries no HTTP
    // version. A GET has no Content-Length, while a POST states it even for the two bytes of {}.
    void requestTexts_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("GET") << false << QStringLiteral("/api/tovmng/info") << QString()
                             << QByteArray("GET /api/tovmng/info\r\nAccept: application/json\r\n"
                                           "Content-Type: application/json\r\n\r\n");
        QTest::newRow("first login") << true << QStringLiteral("/api/tovmng/1/user/login") << QStringLiteral("{}")
                                     << QByteArray("POST /api/tovmng/1/user/login\r\nAccept: application/json\r\n"
                                                   "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        // The body has 19 characters but 22 bytes in UTF-8, since the accented letter takes two
        // and the Chinese one three. A length taken from the QString would say 19 and cut the body
        // short.
        QTest::newRow("length in bytes, not characters")
            << true << QStringLiteral("/p") << QString::fromUtf8("{\"ssid\" : \"caf\xc3\xa9 \xe4\xb8\xad\"}")
            << QByteArray("POST /p\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                          "Content-Length: 22\r\n\r\n{\"ssid\" : \"caf\xc3\xa9 \xe4\xb8\xad\"}");
        // Token and settings text are inserted as they are, whatever they contain.
        QTest::newRow("verbatim path and body")
            << true << QStringLiteral("/set?token=%1%2") << QStringLiteral("{\"a\" : \"%1 %3\"}\n")
            << QByteArray("POST /set?token=%1%2\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                          "Content-Length: 16\r\n\r\n{\"a\" : \"%1 %3\"}\n");
    }
    void requestTexts()
    {
        QFETCH(bool, post);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QByteArray, wire);
        // The body column counts only for POST rows. The percent signs of the verbatim row would
        // be replaced if the text were put together by chained QString::arg calls.
        QCOMPARE(post ? ApiPost(path, {}, body) : ApiGet(path), wire);
    }

    // Rows that parse name the new root; rows that are refused expect the value the caller passed
    // in, unchanged.
    void parseReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QByteArray>("root"); // as jsoncpp's FastWriter writes it

        // The stated length of 9 is deliberately no guide to the body: {"result":{}} has 13 bytes
        // and still parses whole.
        const QString head =
            QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n");
        // This is the value that parseReply() fills in before the call, as FastWriter writes it.
        const QByteArray untouched = "{\"untouched\":true}\n";
        QTest::newRow("reply") << head + QStringLiteral("{\"result\":{}}") << true << QByteArray("{\"result\":{}}\n");
        QTest::newRow("no status line or other headers needed")
            << QStringLiteral("Content-Type: application/json\r\n\r\n[1]") << true << QByteArray("[1]\n");
        // The second empty line lies inside the array, where JSON allows it as white space. A
        // split at the last one would leave only 2] as the body.
        QTest::newRow("split at the first empty line")
            << head + QStringLiteral("[1,\r\n\r\n2]") << true << QByteArray("[1,2]\n");
        QTest::newRow("comments allowed")
            << head + QStringLiteral("// c\n{\"a\":1}") << true << QByteArray("{\"a\":1}\n");
        QTest::newRow("any value as root") << head + QStringLiteral("\"text\"") << true << QByteArray("\"text\"\n");

        // The header is matched with its exact case, although HTTP itself ignores case in header
        // names.
        QTest::newRow("content-type in another case")
            << QStringLiteral("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n\r\n{}") << false << untouched;
        QTest::newRow("content-type with a character set")
            << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n\r\n{}") << false
            << untouched;
        // An empty line does follow here, so the refusal comes from the header line, which ends in
        // a bare LF.
        QTest::newRow("content-type line without its CR LF")
            << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\n\r\n\r\n{}") << false << untouched;
        QTest::newRow("other content-type")
            << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n{}") << false << untouched;
        QTest::newRow("no empty line") << QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n{}")
                                       << false << untouched;
        QTest::newRow("empty reply") << QString() << false << untouched;
    }
    void parseReply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parsed);
        QFETCH(QByteArray, root);
        // The marker shows two things: a refused reply leaves the value alone, and an accepted one
        // replaces it instead of merging into it.
        Json::Value value(Json::objectValue);
        value["untouched"] = true;
        QCOMPARE(ParseApiReply(reply.toUtf8(), value), parsed);
        QCOMPARE(QByteArray::fromStdString(Written(value)), root);
    }

    void bodyThatIsNotJson_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("cut short") << QStringLiteral("{\"a\":");
        // These 2000 opening brackets are never closed. The call has to return false for them; an
        // exception that got out would fail the test too.
        QTest::newRow("nested past the reader's limit") << QString(2000, QLatin1Char('['));
    }
    void bodyThatIsNotJson()
    {
        QFETCH(QString, body);
        Json::Value value;
        // The header is a good one, so only the body can cause the refusal. What the value holds
        // afterwards is not checked.
        QVERIFY(!ParseApiReply(
            (QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n") + body).toUtf8(), value));
    }

    void ipToText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << QByteArray("\xc0\xa8\x01\x14", 4) << QStringLiteral("192.168.1.20");
        QTest::newRow("zeros") << QByteArray(4, '\0') << QStringLiteral("0.0.0.0");
        // Each byte has to be read as unsigned, or 0xff would come out as -1 where char is signed.
        QTest::newRow("all ones") << QByteArray(4, char(0xff)) << QStringLiteral("255.255.255.255");
    }
    void ipToText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The call gets a pointer and no length, so each row must supply four bytes, first number
        // of the address first: c0 a8 01 14 gives 192.168.1.20.
        QCOMPARE(IpToText(reinterpret_cast<const quint8*>(bytes.constData())), text);
    }

    void wideToAnsiKeepsEveryCharacter()
    {
        const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        // The length 3 is needed on the expected side, because a QByteArray made from the bare
        // literal would end at the zero byte.
        QCOMPARE(WideToAnsi(text), QByteArray("a\0b", 3));
    }
};

// The tests run under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestApiFraming)
#include "tst_apiframing.moc"
