// The bootloader datagrams as bytes: what the tool sends and how it reads what comes back.
#include "recovery/BootloaderCodec.h"
#include "recovery/LogLineText.h"

#include <QTest>

#include <cstring>
#include <memory>

namespace {

// Blanks are dropped so that the tables can set a datagram's fields apart.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Must name the same six bytes as kMacHex: datagrams are built from this value and compared with
// the bytes of that text.
constexpr MacAddress kMac(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e);
const char kMacHex[] = "001a2b3c4d5e";

// Every notification of one ParseDatagram call, as text in call order.
class Recorder : public TolverinBootloaderToolSocketF {
public:
    // Log lines, found devices and returned data share one list, so a test also sees the order in
    // which they were reported.
    QStringList events;

    // English is asked for, yet the expected lines in parseDatagram_data are Chinese, because the
    // exchange's own lines read the same in both languages.
    void OnLog(LogLine line) override { events << QStringLiteral("log ") + LogLineText(line, UiLanguage::English); }
    void OnDeviceInited(const MacAddress& mac, QString sourceAddress, ParamMap params) override
    {
        QString line = QStringLiteral("inited ")
                       + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac.data()), 6).toHex())
                       + QLatin1Char(' ') + sourceAddress + QLatin1Char(' ');
        // Follows the map's order, not the datagram's. Each pair ends in a semicolon, so an empty
        // map leaves the line ending in the blank after the address.
        for (const auto& [key, value] : params)
            line += key + QLatin1Char('=') + value + QLatin1Char(';');
        events << line;
    }
    // The bytes are turned into text during the call, so the pointer is not kept. A length of 0
    // leaves a line ending in a blank.
    void OnDeviceReturn(const MacAddress& mac, const quint8* data, int length) override
    {
        events << QStringLiteral("return ")
                      + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac.data()), 6).toHex())
                      + QLatin1Char(' ')
                      + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), length).toHex());
    }
};

} // namespace

// Covers both directions: the init and command datagrams are compared byte for byte with tables
// written by hand, and incoming datagrams are judged by the notifications they cause.
class BootloaderCodecTest : public QObject {
    Q_OBJECT
private slots:
    void initDatagram_data();
    void initDatagram();
    void commandDatagram_data();
    void commandDatagram();
    void commandTooLong_data();
    void commandTooLong();
    void parseDatagram_data();
    void parseDatagram();
    void logLineTexts_data();
    void logLineTexts();
};

void BootloaderCodecTest::initDatagram_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("datagram");
    // 13 letters, their closing zero and six ff bytes in the place of the MAC: 20 bytes.
    const QByteArray head = Hex("546f6c766572696e20696e6974 00 ffffffffffff"); // "Tolverin init"
    QTest::newRow("no password: 20 bytes, no end of list") << QString() << head;
    // A record is a length byte, the text and a zero, and the length counts all three: pwd=abc is
    // 7 bytes, so 7 + 2 = 9. With the zero that ends the list the datagram has 20 + 9 + 1 = 30
    // bytes.
    QTest::newRow("three letters: 30 bytes") << QStringLiteral("abc") << head + Hex("09 7077643d616263 00 00");
    // Length counts UTF-8 bytes, not characters.
    QTest::newRow("non-ASCII password goes as UTF-8")
        << QStringLiteral("密码") << head + Hex("0c 7077643d e5af86e7a081 00 00");
    // The record takes 4 + 228 + 2 = 234 bytes and the datagram 20 + 234 + 1 = 255. One byte more
    // is refused although 235 would still fit the length byte, so the limit is on the whole
    // datagram.
    QTest::newRow("228 bytes: the longest that fits")
        << QString(228, QLatin1Char('p'))
        << head + char(234) + QByteArray("pwd=") + QByteArray(228, 'p') + Hex("00 00");
    // A refusal shows as an empty result, with no part of the datagram built.
    QTest::newRow("229 bytes: refused") << QString(229, QLatin1Char('p')) << QByteArray();
    // 115 characters are well under 228, but each takes two bytes in UTF-8; the limit goes by the
    // bytes.
    QTest::newRow("115 two-byte letters (230 bytes): refused") << QString(115, QChar(0xe9)) << QByteArray();
}

void BootloaderCodecTest::initDatagram()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, datagram);
    // Compared as spaced hex so that a failure prints readable bytes.
    QCOMPARE(BootloaderCodec::InitDatagram(password).toHex(' '), datagram.toHex(' '));
}

void BootloaderCodecTest::commandDatagram_data()
{
    QTest::addColumn<ParamMap>("params");
    QTest::addColumn<QByteArray>("datagram");
    // 12 letters, a zero and the MAC of the device addressed: 19 bytes.
    const QByteArray head = Hex("546f6c766572696e20636d64 00") + Hex(kMacHex); // "Tolverin cmd"
    // mode=httpd has 10 bytes, so the length byte is 12, and 19 + 12 + 1 makes 32.
    QTest::newRow("mode=httpd: 32 bytes")
        << ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}} << head + Hex("0c 6d6f64653d6874747064 00 00");
    // Given as b then a, sent as a then b: the order of insertion does not reach the datagram.
    QTest::newRow("two keys in ascending order")
        << ParamMap{{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("a"), QStringLiteral("1")}}
        << head + Hex("05 613d31 00 05 623d32 00 00");
    // Capitals sort before small letters; U+1F600 (surrogates D83D DE00) before U+FF21, which
    // code-point or UTF-8 order would put the other way round.
    QTest::newRow("UTF-16 code unit order")
        << ParamMap{{QStringLiteral("a"), QStringLiteral("1")},
                    {QStringLiteral("B"), QStringLiteral("2")},
                    {QString::fromUtf8("\xef\xbc\xa1"), QStringLiteral("3")},
                    {QString::fromUtf8("\xf0\x9f\x98\x80"), QStringLiteral("4")}}
        << head + Hex("05 423d32 00 05 613d31 00 08 f09f98803d34 00 07 efbca13d33 00 00");
    // The zero that ends the list is sent even when there are no records, unlike in the init
    // datagram without a password.
    QTest::newRow("no parameters") << ParamMap{} << head + Hex("00");
    // The text a=xxx has 2 + 251 = 253 bytes, which brings the length byte to 255, the most it can
    // hold. The second record has 2 + 233 + 2 = 237 bytes, and 19 + 255 + 237 + 1 = 512. The zeros
    // are added as single characters, since a "\0" literal would append nothing.
    QByteArray full =
        head + char(255) + "a=" + QByteArray(251, 'x') + '\0' + char(237) + "b=" + QByteArray(233, 'y') + '\0' + '\0';
    QTest::newRow("exactly 512 bytes, a 253-byte record")
        << ParamMap{{QStringLiteral("a"), QString(251, QLatin1Char('x'))},
                    {QStringLiteral("b"), QString(233, QLatin1Char('y'))}}
        << full;
}

void BootloaderCodecTest::commandDatagram()
{
    QFETCH(ParamMap, params);
    QFETCH(QByteArray, datagram);
    QByteArray built;
    QCOMPARE(BootloaderCodec::CommandDatagram(kMac, params, &built), 0);
    QCOMPARE(built.toHex(' '), datagram.toHex(' '));
    QVERIFY(built.size() <= BootloaderCodec::kMaxCommandBytes);
}

void BootloaderCodecTest::commandTooLong_data()
{
    QTest::addColumn<ParamMap>("params");
    // One y more than the row that just fits: 19 + 255 + 238 + 1 = 513. Each record is still
    // valid, so it is the total that fails.
    QTest::newRow("513 bytes") << ParamMap{{QStringLiteral("a"), QString(251, QLatin1Char('x'))},
                                           {QStringLiteral("b"), QString(234, QLatin1Char('y'))}};
    // The text has 2 + 252 = 254 bytes and would need a length byte of 256. The whole datagram
    // would be 276 bytes, far below 512, so the record limit is tested by itself.
    QTest::newRow("a 254-byte record") << ParamMap{{QStringLiteral("a"), QString(252, QLatin1Char('x'))}};
    // 102 characters but 2 + 300 = 302 bytes of text, so the record limit counts UTF-8 bytes as
    // well.
    QTest::newRow("100 letters of 3 UTF-8 bytes") << ParamMap{{QStringLiteral("a"), QString(100, QChar(0x5bc6))}};
}

void BootloaderCodecTest::commandTooLong()
{
    QFETCH(ParamMap, params);
    // Filled beforehand to show that a refused command, reported as -7, leaves the caller's buffer
    // as it was.
    QByteArray built = "untouched";
    QCOMPARE(BootloaderCodec::CommandDatagram(kMac, params, &built), -7);
    QCOMPARE(built, QByteArray("untouched"));
}

void BootloaderCodecTest::parseDatagram_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QStringList>("events");
    // The size of 16 takes in the literal's own closing zero after its 15 letters; the six MAC
    // bytes then make 22.
    const QByteArray inited = QByteArray("Tolverin inited", 16) + Hex(kMacHex);
    const QString found = QStringLiteral("log 发现设备：00:1a:2b:3c:4d:5e");
    const QString initedEvent = QStringLiteral("inited 001a2b3c4d5e 10.213.0.2 ");
    const QString malformed = QStringLiteral("log 收到错误格式报文");

    // The shortest complete answer: nothing follows the MAC. The log line has to come before the
    // device notification.
    QTest::newRow("inited, 22 bytes: empty map") << inited << QStringList{found, initedEvent};
    // The text is known, but the MAC lacks its last byte, so an error is logged and no device is
    // reported.
    QTest::newRow("inited, 21 bytes") << inited.left(21) << QStringList{malformed};
    // Without a zero the leading text has no end, however long the datagram is.
    QTest::newRow("no zero at all") << QByteArray(30, 'A') << QStringList{malformed};
    // An empty text, its zero and six bytes: long enough to be well formed, so it is passed over
    // in silence and not logged as malformed.
    QTest::newRow("unknown text, 7 bytes") << Hex("00 010203040506") << QStringList{};
    // The whole text has to match; a known text with something after it is ignored, along with its
    // MAC and records.
    QTest::newRow("inited with extra letters")
        << QByteArray("Tolverin initedX", 17) + Hex(kMacHex) + Hex("05 613d31 00 00") << QStringList{};
    QTest::newRow("inited cut short of a letter") << QByteArray("Tolverin inite", 15) + Hex(kMacHex) << QStringList{};
    // A refusal gives a log line only; no device notification follows.
    QTest::newRow("refuse") << QByteArray("Tolverin refuse", 16) + Hex(kMacHex)
                            << QStringList{QStringLiteral("log 需要正确密码的设备：00:1a:2b:3c:4d:5e")};
    QTest::newRow("success") << QByteArray("Tolverin success", 17) + Hex(kMacHex) << QStringList{};
    // What follows the MAC is handed on as raw bytes and not read as a list of records.
    QTest::newRow("return with data") << QByteArray("Tolverin return", 16) + Hex(kMacHex) + Hex("010203")
                                      << QStringList{QStringLiteral("return 001a2b3c4d5e 010203")};
    QTest::newRow("return without data") << QByteArray("Tolverin return", 16) + Hex(kMacHex)
                                         << QStringList{QStringLiteral("return 001a2b3c4d5e ")};
    QTest::newRow("records in key order")
        << inited + Hex("05 623d32 00 05 613d31 00 00") << QStringList{found, initedEvent + QStringLiteral("a=1;b=2;")};
    // The closing zero of the list may be missing; the end of the datagram serves as well.
    QTest::newRow("records end with the datagram")
        << inited + Hex("05 623d32 00") << QStringList{found, initedEvent + QStringLiteral("b=2;")};
    QTest::newRow("duplicate key keeps the first")
        << inited + Hex("05 6b3d31 00 05 6b3d32 00 00") << QStringList{found, initedEvent + QStringLiteral("k=1;")};
    // A text without = is no error: it is left out and reading goes on with the next record.
    QTest::newRow("record without = skipped")
        << inited + Hex("05 616263 00 05 623d32 00 00") << QStringList{found, initedEvent + QStringLiteral("b=2;")};
    // The record after the zero is well formed but is never reached.
    QTest::newRow("zero length byte ends the list")
        << inited + Hex("05 613d31 00 00 05 623d32 00") << QStringList{found, initedEvent + QStringLiteral("a=1;")};
    // Split at the first =, so the key is a and the value x=y.
    QTest::newRow("value keeps later =") << inited + Hex("07 613d783d79 00 00")
                                         << QStringList{found, initedEvent + QStringLiteral("a=x=y;")};
    // The text ends at its zero; the length byte only says where the next record starts.
    QTest::newRow("length byte longer than its text") << inited + Hex("08 613d31 00 ffff ff 05 623d32 00")
                                                      << QStringList{found, initedEvent + QStringLiteral("a=1;b=2;")};
    // The length byte claims 0x32, that is 50 bytes, but three follow and no zero. The text is cut
    // off at the end of the datagram and still counts.
    QTest::newRow("record running past the end")
        << inited + Hex("32 613d31") << QStringList{found, initedEvent + QStringLiteral("a=1;")};
    QTest::newRow("UTF-8 record") << inited + Hex("0a e5908d3de580bc 00 00")
                                  << QStringList{found, initedEvent + QString::fromUtf8("名=值;")};
}

void BootloaderCodecTest::parseDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, events);
    Recorder recorder;
    // A copy of exactly `size` bytes, so that reading past the end shows under the sanitizer.
    const std::unique_ptr<char[]> bytes(new char[size_t(datagram.size())]);
    // QByteArray keeps a zero behind its data, which would hide a read of one byte too many if its
    // own buffer were parsed.
    std::memcpy(bytes.get(), datagram.constData(), size_t(datagram.size()));
    // The notifications arrive during this call, so the recorder is complete when it returns.
    BootloaderCodec::ParseDatagram(recorder, bytes.get(), int(datagram.size()), QStringLiteral("10.213.0.2"));
    QCOMPARE(recorder.events, events);
}

// The log lines as the window shows them: the exchange's own in one language for all, the
// string table's in the interface language, with the value in place of "%s".
void BootloaderCodecTest::logLineTexts_data()
{
    // A plain int because the rows mix LogLine values with string table numbers, both of which go
    // into the same field.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    const QString mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    QTest::newRow("malformed") << int(LogLine::Malformed) << QString() << QStringLiteral("收到错误格式报文")
                               << QStringLiteral("收到错误格式报文");
    QTest::newRow("found") << int(LogLine::DeviceFound) << mac << QStringLiteral("发现设备：") + mac
                           << QStringLiteral("发现设备：") + mac;
    QTest::newRow("password needed") << int(LogLine::PasswordNeeded) << mac
                                     << QStringLiteral("需要正确密码的设备：") + mac
                                     << QStringLiteral("需要正确密码的设备：") + mac;
    // This line is English in both languages, where the others of the exchange's own wording are
    // Chinese.
    QTest::newRow("send failed") << int(LogLine::SendFailed) << QStringLiteral("101")
                                 << QStringLiteral("Socket failed to send: 101")
                                 << QStringLiteral("Socket failed to send: 101");
    // The line has no wording of its own: the value is the whole text.
    QTest::newRow("parameters") << int(LogLine::Parameters) << QStringLiteral("a=1;b=2;") << QStringLiteral("a=1;b=2;")
                                << QStringLiteral("a=1;b=2;");
    QTest::newRow("web service") << int(LogLine::WebServiceOpen) << QStringLiteral("10.213.0.2")
                                 << QStringLiteral("设备WEB服务已打开，设备IP地址：10.213.0.2")
                                 << QStringLiteral("设备WEB服务已打开，设备IP地址：10.213.0.2");
    QTest::newRow("string table") << 2057 << QString() << QStringLiteral("Service started")
                                  << QStringLiteral("服务启动");
    // Text 2059 holds %s, and the address takes its place in either language.
    QTest::newRow("string table with a value")
        << 2059 << QStringLiteral("10.213.0.1") << QStringLiteral("Bind to address：10.213.0.1")
        << QStringLiteral("绑定到地址：10.213.0.1");
}

void BootloaderCodecTest::logLineTexts()
{
    QFETCH(int, id);
    QFETCH(QString, value);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // One line is rendered in both languages, so the language is chosen when the text is made, not
    // when the line is recorded.
    const LogLine line{id, value};
    QCOMPARE(LogLineText(line, UiLanguage::English), english);
    QCOMPARE(LogLineText(line, UiLanguage::Chinese), chinese);
}

QTEST_GUILESS_MAIN(BootloaderCodecTest)
#include "tst_bootloader_codec.moc"
