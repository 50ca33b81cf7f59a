// The rules for texts that came from a device: escaped for a terminal, escaped in JSON so that
// it still reads back to the same text, and defused for a spreadsheet.
#include "platform/DeviceText.h"

#include <QTest>

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row, so a new case is just a new row.
class DeviceTextTest : public QObject {
    Q_OBJECT
private slots:
    // Each text for a terminal, and as a JSON string.
    void escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QStringLiteral("halvane-link") << QStringLiteral("halvane-link")
                               << QByteArray("\"halvane-link\"");
        // The length 6 is passed because fromLatin1 would otherwise stop at the NUL and leave just
        // "a". JSON has short forms for tab and line feed but none for NUL.
        QTest::newRow("NUL, tab, line feed")
            << QString::fromLatin1("a\0b\tc\n", 6) << QStringLiteral("a\\x00b\\x09c\\x0a")
            << QByteArray("\"a\\u0000b\\tc\\n\"");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[2J") << QStringLiteral("\\x1b[2J")
                                         << QByteArray("\"\\u001b[2J\"");
        QTest::newRow("last C0, space after it")
            << QStringLiteral("\x1f ") << QStringLiteral("\\x1f ") << QByteArray("\"\\u001f \"");
        QTest::newRow("DEL, tilde before it")
            << QStringLiteral("~\x7f") << QStringLiteral("~\\x7f") << QByteArray("\"~\\u007f\"");
        QTest::newRow("C1 and its bounds")
            << QStringLiteral("\u0080\u009b\u009f\u00a0") << QStringLiteral("\\u{0080}\\u{009b}\\u{009f}\u00a0")
            << QByteArray("\"\\u0080\\u009b\\u009f\xc2\xa0\"");
        // U+2029 and U+202F lie just outside the escaped range U+202A to U+202E, so a bound that
        // is off by one fails here.
        QTest::newRow("embeddings and overrides, with their neighbours")
            << QStringLiteral("\u2029\u202a\u202b\u202c\u202d\u202e\u202f")
            << QStringLiteral("\u2029\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}\u202f")
            << QByteArray("\"\xe2\x80\xa9\\u202a\\u202b\\u202c\\u202d\\u202e\xe2\x80\xaf\"");
        QTest::newRow("isolates, with their neighbours")
            << QStringLiteral("\u2065\u2066\u2067\u2068\u2069\u206a")
            << QStringLiteral("\u2065\\u{2066}\\u{2067}\\u{2068}\\u{2069}\u206a")
            << QByteArray("\"\xe2\x81\xa5\\u2066\\u2067\\u2068\\u2069\xe2\x81\xaa\"");
        // The backslash stays single for the terminal, but JSON has to double it, or a reader
        // would take it as the start of an escape.
        QTest::newRow("Chinese and a backslash stay")
            << QStringLiteral("仓库\\x1b") << QStringLiteral("仓库\\x1b") << QByteArray("\"仓库\\\\x1b\"");
        // One character held as two surrogates in the QString: it must come out as one four-byte
        // UTF-8 sequence.
        QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F4E1") << QStringLiteral("\U0001F4E1")
                                        << QByteArray("\"\xf0\x9f\x93\xa1\"");
    }
    void escapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, terminal);
        QFETCH(QByteArray, json);
        QCOMPARE(EscapeForTerminal(text), terminal);

        // As a value and as a key, in an object written over several lines and on one.
        Json::Value object;
        object["text"] = text.toStdString();
        // A row whose text were "text" would replace the value set above with 1 and fail the last
        // comparison.
        object[text.toStdString()] = 1;
        for (const char* indentation : {"", "  "}) {
            const QByteArray written = WriteJson(object, indentation);
            QVERIFY2(written.contains(json), written.constData());
            Json::Value read;
            QVERIFY(Json::Reader().parse(written.toStdString(), read));
            QVERIFY(read == object);
            QCOMPARE(QString::fromStdString(read["text"].asString()), text);
        }
    }

    void formulas_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("defused");
        // An apostrophe goes in front: "=1+cmd" becomes "'=1+cmd". "-1+cmd" gets one too, since
        // the cell as a whole is no number, unlike "-61" below. Percent encoding keeps tab and
        // carriage return printable in the row names.
        for (const char* start : {"=", "+", "-", "@", "\t", "\r"})
            QTest::addRow("begins with %s", QByteArray(start).toPercentEncoding().constData())
                << QString::fromLatin1(start) + QStringLiteral("1+cmd")
                << QStringLiteral("'") + QString::fromLatin1(start) + QStringLiteral("1+cmd");
        QTest::newRow("negative number") << QStringLiteral("-61") << QStringLiteral("-61");
        QTest::newRow("negative decimal") << QStringLiteral("-17.5") << QStringLiteral("-17.5");
        QTest::newRow("plus number is no number") << QStringLiteral("+5") << QStringLiteral("'+5");
        QTest::newRow("minus alone") << QStringLiteral("-") << QStringLiteral("'-");
        // The first character decides, so a space before the sign leaves the cell unchanged.
        QTest::newRow("blank first") << QStringLiteral(" =1") << QStringLiteral(" =1");
        QTest::newRow("inside") << QStringLiteral("a=b+c") << QStringLiteral("a=b+c");
        QTest::newRow("quote first") << QStringLiteral("'=1") << QStringLiteral("'=1");
        QTest::newRow("empty") << QString() << QString();
    }
    void formulas()
    {
        QFETCH(QString, cell);
        QFETCH(QString, defused);
        QCOMPARE(DefuseFormula(cell), defused);
    }
};

QTEST_APPLESS_MAIN(DeviceTextTest)
#include "tst_devicetext.moc"
