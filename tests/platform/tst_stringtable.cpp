/*
 * Checks that interface texts are found by number in English and Chinese, and that the interface
 * language is chosen from the environment. The lookup rows ask for one number in both languages
 * and compare the texts exactly, control characters included; numbers without a text must give a
 * null string. The language rows set or unset four variables before asking for the language, so
 * the test changes the environment of its own process.
 */
#include "platform/StringTable.h"

#include <QTest>

class StringTableTest : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void unknownNumberIsEmpty();
    void languageFromEnvironment_data();
    void languageFromEnvironment();
};

void StringTableTest::lookup_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("tab") << 2001 << QStringLiteral("Recovery Mode") << QStringLiteral("恢复模式");
    // The colon is the full-width one in the English text too, and %s comes back unfilled: putting
    // the value in is left to the caller.
    QTest::newRow("full-width colon") << 2059 << QStringLiteral("Bind to address：%s")
                                      << QStringLiteral("绑定到地址：%s");
    QTest::newRow("leading blank kept") << 2150 << QStringLiteral(" (Don't Modify)") << QStringLiteral(" （不修改）");
    // The tab and the line ends must come back as real control characters, not as backslash
    // sequences.
    QTest::newRow("escapes")
        << 2204
        << QStringLiteral(
               "\tOther notes\r\n1. Dual click items, will copy to text to shear plate.\r\n2. If there is no "
               "carrier in network adapter, it will not be showed in network adapters list, please link "
               "the carrier first.\r\n\r\n")
        << QStringLiteral("\t其它说明\r\n1. 双击日志条目，可将其复制到剪切板。\r\n2. "
                          "接口如果是未连接状态（红叉），可能无法选择，请先连入网线。\r\n\r\n");
}

void StringTableTest::lookup()
{
    QFETCH(int, id);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    QCOMPARE(LoadString(id, UiLanguage::English), english);
    QCOMPARE(LoadString(id, UiLanguage::Chinese), chinese);
}

void StringTableTest::unknownNumberIsEmpty()
{
    for (UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        // isNull is stricter than isEmpty: a text that is present but empty would fail here.
        QVERIFY(LoadString(1999, language).isNull());
        QVERIFY(LoadString(9999, language).isNull());
    }
}

void StringTableTest::languageFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("LANG zh") << QByteArray() << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8") << true;
    // The first variable with a value decides, and it need not be Chinese to do so: en_US in
    // LANGUAGE hides the zh_CN in LANG.
    QTest::newRow("LANGUAGE first") << QByteArray("en_US") << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8")
                                    << false;
    // zh stands first in the list and wins, whatever the territory. LANG=C does not switch
    // LANGUAGE off here.
    QTest::newRow("LANGUAGE list") << QByteArray("zh_TW:en") << QByteArray() << QByteArray() << QByteArray("C") << true;
    QTest::newRow("LC_ALL over LANG") << QByteArray() << QByteArray("zh_CN.UTF-8") << QByteArray()
                                      << QByteArray("en_GB") << true;
    // C.UTF-8 counts as a value, so the search stops there and does not go on to LANG.
    QTest::newRow("LC_MESSAGES over LANG")
        << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << QByteArray("zh_CN") << false;
    // QByteArray("") is empty but not null, so the variable is set to an empty value instead of
    // being removed.
    QTest::newRow("empty skipped") << QByteArray("") << QByteArray("") << QByteArray("zh_SG") << QByteArray() << true;
    QTest::newRow("case matters") << QByteArray() << QByteArray() << QByteArray() << QByteArray("ZH_CN") << false;
}

void StringTableTest::languageFromEnvironment()
{
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(bool, chinese);
    // Null removes the variable and anything else sets it. Each row handles all four, so nothing
    // is left over from the previous row or from the shell that started the test.
    const auto set = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LANGUAGE", language);
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
    // The leading :: reaches the function under test; without it the name would mean this slot
    // itself.
    QCOMPARE(::languageFromEnvironment() == UiLanguage::Chinese, chinese);
}

QTEST_GUILESS_MAIN(StringTableTest)
#include "tst_stringtable.moc"
