// The MAC value: its text, what parses as one, and its order, which maps keyed by MAC rely
// on to list devices as their texts would be listed.
#include "platform/MacAddress.h"

#include <QTest>

#include <map>

// Lets the optional travel through the test table, which stores its cells by meta-type; it has to
// come before the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(std::optional<MacAddress>)

class MacAddressTest : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QString>("text");
        QTest::newRow("digits") << QByteArray::fromHex("001122334455") << QStringLiteral("00:11:22:33:44:55");
        // The hex text gives five bytes and the appended 09 is the sixth. FromBytes gets a bare
        // pointer without a length, so each row must supply six bytes. The 0a and 09 also show
        // that a leading zero is kept.
        QTest::newRow("letters in lower case")
            << QByteArray::fromHex("0aF0fFAbcD") + '\x09' << QStringLiteral("0a:f0:ff:ab:cd:09");
    }
    void text()
    {
        QFETCH(QByteArray, mac);
        QFETCH(QString, text);
        QCOMPARE(MacAddress::FromBytes(mac.constData()).Text(), text);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<MacAddress>>("mac");
        // The empty optional marks the rows whose text must be refused.
        const std::optional<MacAddress> none;
        QTest::newRow("lower case") << QStringLiteral("00:1a:2b:3c:4d:5e")
                                    << std::optional(MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e));
        QTest::newRow("upper case") << QStringLiteral("00:1A:2B:3C:4D:5E")
                                    << std::optional(MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e));
        QTest::newRow("broadcast") << QStringLiteral("ff:ff:ff:ff:ff:ff") << std::optional(MacAddress::Broadcast());
        QTest::newRow("dashes") << QStringLiteral("00-1A-2b-3c-4d-5e")
                                << std::optional(MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e));
        // Each group of four digits holds two bytes, so 001A gives 00 and 1a.
        QTest::newRow("dotted groups of four")
            << QStringLiteral("001A.2b3c.4D5e") << std::optional(MacAddress(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e));
        // One separator has to be used throughout, although colons and dashes are each accepted
        // alone.
        QTest::newRow("colons and dashes mixed") << QStringLiteral("00:1a-2b:3c:4d:5e") << none;
        QTest::newRow("dots between pairs") << QStringLiteral("00.1a.2b.3c.4d.5e") << none;
        QTest::newRow("colons between groups of four") << QStringLiteral("001a:2b3c:4d5e") << none;
        // Has the 14 characters of a proper dotted text, with a dot where the last digit belongs,
        // so a check of the length alone would let it through.
        QTest::newRow("dotted, a digit short") << QStringLiteral("001a.2b3c.4d5.") << none;
        QTest::newRow("no separators") << QStringLiteral("001a2b3c4d5e") << none;
        QTest::newRow("five bytes") << QStringLiteral("00:1a:2b:3c:4d") << none;
        QTest::newRow("seven bytes") << QStringLiteral("00:1a:2b:3c:4d:5e:6f") << none;
        // The closing colon brings this to 17 characters, the length of a proper text, so the
        // position of each separator has to be checked too.
        QTest::newRow("one-digit byte") << QStringLiteral("0:1a:2b:3c:4d:5e:") << none;
        QTest::newRow("not hex") << QStringLiteral("00:1a:2b:3c:4d:5g") << none;
        // General number parsing, such as QString::toInt, takes a sign, and a leading blank as in
        // the next row; here both places of a byte must be hex digits.
        QTest::newRow("sign") << QStringLiteral("00:1a:2b:3c:4d:+5") << none;
        QTest::newRow("blank") << QStringLiteral("00:1a:2b:3c:4d: 5") << none;
        // U+FF15 is a digit to Unicode-aware tests such as QChar::isDigit, but not a hex digit
        // here.
        QTest::newRow("full-width digit") << QString::fromUtf8("00:1a:2b:3c:4d:5\xef\xbc\x95") << none;
        QTest::newRow("empty") << QString() << none;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<MacAddress>, mac);
        // Comparing the optionals covers both outcomes: two empty ones are equal, and an empty one
        // never equals one that holds a MAC.
        QVERIFY(MacAddress::Parse(text) == mac);
    }

    // Byte by byte, as the fixed-width lower-case texts sort.
    void orderIsTheTextOrder()
    {
        // The ff address catches a comparison of signed bytes, in which ff would be -1 and come
        // before 00. The pairs ending in 55, 0a and 56 differ in the last byte alone.
        const QStringList texts = {QStringLiteral("ff:00:00:00:00:00"), QStringLiteral("00:11:22:33:44:55"),
                                   QStringLiteral("00:11:22:33:44:0a"), QStringLiteral("0a:00:00:00:00:01"),
                                   QStringLiteral("00:11:22:33:44:56"), QStringLiteral("00:00:00:00:00:00")};
        std::map<MacAddress, QString> byMac;
        // value() throws if a text does not parse. emplace ignores a key that is already there, so
        // the texts must all differ or the map would come out shorter than the list.
        for (const QString& text : texts)
            byMac.emplace(MacAddress::Parse(text).value(), text);
        QStringList inMacOrder;
        for (const auto& [mac, text] : byMac)
            inMacOrder << text;
        QStringList sorted = texts;
        // Plain string order serves as the reference because the digits 0 to 9 come before a to f
        // in character code, just as they do in value.
        sorted.sort();
        QCOMPARE(inMacOrder, sorted);
    }
};

QTEST_GUILESS_MAIN(MacAddressTest)
#include "tst_macaddress.moc"
