// Tables for people on a terminal: columns by display width.
#include "cli/TextColumns.h"

#include <QTest>

// Checks two functions that lay out tables for a terminal, each by rows of text and expected
// result. DisplayWidth counts terminal cells, not characters, and AlignColumns must pad by that
// same measure, or the Chinese rows would not line up. In its input a tab ends a cell and a line
// feed ends a row.
class TextColumnsTest : public QObject {
    Q_OBJECT
private slots:
    void displayWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("Latin") << QStringLiteral("Finish") << 6;
        QTest::newRow("Chinese") << QStringLiteral("完成") << 4;
        QTest::newRow("full-width colon") << QStringLiteral("信号：-54") << 9;
        QTest::newRow("combining accent") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("tree branch") << QStringLiteral("└─") << 2;
        // U+20000 is a surrogate pair in UTF-16 and must count once, as a wide character: 2 for it
        // and 1 for the x.
        QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U00020000x") << 3;
    }
    void displayWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(DisplayWidth(text), width);
    }

    void alignColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("aligned");
        // The widest first cell is 3 and the gap 2, so the second column starts at 5.
        QTest::newRow("widest cell sets the column")
            << QStringLiteral("a\tbb\tc\naaa\tb\tc\n") << QStringLiteral("a    bb  c\naaa  b   c\n");
        QTest::newRow("Chinese cells take two per character")
            << QStringLiteral("状态\tx\nFinish\tx\n完成\ty\n") << QStringLiteral("状态    x\nFinish  x\n完成    y\n");
        QTest::newRow("a heading widens nothing, empty cells leave no blanks")
            << QStringLiteral("a\tb\tc\nA long heading\n└─a\t\t\n")
            << QStringLiteral("a    b  c\nA long heading\n└─a\n");
        QTest::newRow("no final line end") << QStringLiteral("a\tb\nccc\td") << QStringLiteral("a    b\nccc  d");
    }
    void alignColumns()
    {
        QFETCH(QString, text);
        QFETCH(QString, aligned);
        QCOMPARE(AlignColumns(text), aligned);
    }
};

QTEST_APPLESS_MAIN(TextColumnsTest)
#include "tst_textcolumns.moc"
