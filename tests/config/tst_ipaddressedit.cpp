// The address control as the keyboard drives it: every key goes to whichever octet has the
// focus at that moment, as it would for a user.
#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with the control between two ordinary edits in the tab order.
struct Window {
    // Must stay the first member: the three controls below take its address as their parent while
    // they are being built. It owns them and deletes them when the Window goes.
    QWidget top;
    // Tab order follows the order in which the widgets are created, so these three declarations
    // also decide where Tab and Shift+Tab go.
    QLineEdit* previous = new QLineEdit(&top);
    IpAddressEdit* address = new IpAddressEdit(UiLanguage::English, &top);
    QLineEdit* next = new QLineEdit(&top);

    Window()
    {
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(previous);
        layout->addWidget(address);
        layout->addWidget(next);
        top.show();
    }
    // To be called, and found true, before any key is sent: without an active window there may be
    // no focus widget to receive it.
    bool Ready()
    {
        top.activateWindow();
        if (!QTest::qWaitForWindowActive(&top))
            return false;
        address->setFocus();
        // The focus may rest on the control itself or on the child that it passes focus to; either
        // will do.
        return address->hasFocus() || address->focusProxy()->hasFocus();
    }
};

void type(const QString& keys)
{
    for (QChar c : keys) {
        // Asked again for every character, since the key before may have moved the focus to
        // another octet.
        QWidget* focus = QApplication::focusWidget();
        if (c == u'<')
            QTest::keyClick(focus, Qt::Key_Backspace);
        else if (c == u'[')
            QTest::keyClick(focus, Qt::Key_Left);
        else if (c == u']')
            QTest::keyClick(focus, Qt::Key_Right);
        else
            QTest::keyClick(focus, c.toLatin1());
    }
}

} // namespace

class TestIpAddressEdit : public QObject {
    Q_OBJECT
private slots:
    // In the keys, "<" is Backspace and "[" / "]" the left and right arrows.
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing typed") << QString() << QStringLiteral("0.0.0.0");
        QTest::newRow("dots between octets") << QStringLiteral("10.1.2.3") << QStringLiteral("10.1.2.3");
        // The 2 of 192 already moves to the second octet; the dot then arrives in an empty octet
        // and is ignored. Otherwise 168 would land in the third.
        QTest::newRow("third digit moves on, a dot after it is not a second move")
            << QStringLiteral("192.168.255.10") << QStringLiteral("192.168.255.10");
        // Splits as 192, 168, 001, 020 with no dot typed; the padded octets read as 1 and 20.
        QTest::newRow("three digits in a row") << QStringLiteral("192168001020") << QStringLiteral("192.168.1.20");
        // After 25 the 6 would make 256 and is dropped, leaving the focus where it is. The dot
        // moves on, and the last 0 is dropped because it would make 300.
        QTest::newRow("above 255 refused") << QStringLiteral("256.300") << QStringLiteral("25.30.0.0");
        QTest::newRow("letters and signs refused") << QStringLiteral("1a-+2.x3") << QStringLiteral("12.3.0.0");
        QTest::newRow("dot in an empty octet stays put") << QStringLiteral("..7") << QStringLiteral("7.0.0.0");
        // The fourth dot has nowhere to go, so the 5 joins the 4 and the last octet reads 45.
        QTest::newRow("dot in the last octet does nothing")
            << QStringLiteral("1.2.3.4.5") << QStringLiteral("1.2.3.45");
        QTest::newRow("partly blank reads zeros") << QStringLiteral("172.16") << QStringLiteral("172.16.0.0");
        QTest::newRow("leading zeros dropped") << QStringLiteral("010.001") << QStringLiteral("10.1.0.0");
        // From the empty third octet the first Backspace only crosses over, the second deletes the
        // 2 and the third crosses again. The 10 is untouched and the 9 makes it 109, so crossing
        // an edge costs no digit.
        QTest::newRow("backspace crosses back into the previous octet")
            << QStringLiteral("10.2.<<<9") << QStringLiteral("109.0.0.0");
        // Three left arrows go before the 2, across to the end of the first octet, then before the
        // 1, where 9 makes 91. Three right arrows go past the 1, across to the start of the second
        // octet, then past the 2, where 5 makes 25.
        QTest::newRow("arrows cross octet edges") << QStringLiteral("1.2[[[9]]]5") << QStringLiteral("91.25.0.0");
    }
    void typing()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        // A fresh window for each row, so typing starts from blank octets.
        Window window;
        QVERIFY(window.Ready());
        type(keys);
        QCOMPARE(window.address->text(), text);
    }

    void setText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << QStringLiteral("192.168.255.10") << QStringLiteral("192.168.255.10");
        QTest::newRow("blank") << QString() << QStringLiteral("0.0.0.0");
        // One bad octet voids the whole text; the 10 in front of it is not kept.
        QTest::newRow("octet above 255") << QStringLiteral("10.0.0.256") << QStringLiteral("0.0.0.0");
        QTest::newRow("three octets") << QStringLiteral("10.0.0") << QStringLiteral("0.0.0.0");
        QTest::newRow("empty octet") << QStringLiteral("10..0.1") << QStringLiteral("0.0.0.0");
    }
    void setText()
    {
        QFETCH(QString, given);
        QFETCH(QString, text);
        IpAddressEdit edit(UiLanguage::English);
        edit.setText(QStringLiteral("1.2.3.4"));
        edit.setText(given);
        QCOMPARE(edit.text(), text);
    }

    // Tab enters at the first octet and leaves the control in one step, and so does Shift+Tab
    // from any octet; every octet can be told apart by its accessible name.
    void focusAndNames()
    {
        Window window;
        QVERIFY(window.Ready());
        // The dot puts the focus in the second octet, so the Tab below has two more octets ahead
        // of it that it must skip.
        type(QStringLiteral("1."));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.next);
        // Shift+Tab from an inner octet leaves the control too, in one step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        // Types in the control again after coming back from the edit behind it, before leaving by
        // the front.
        type(QStringLiteral("2."));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), window.previous);
    }

    // Each octet is announced with the field's label, without its colon, and its place, in
    // the interface's language.
    void names_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The label ends in a full-width colon even in English; the ASCII row below has a colon
        // with a space after it. Both must go from the name.
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("IP Address：")
                                 << QStringLiteral("IP Address, box 1 of 4")
                                 << QStringLiteral("IP Address, box 4 of 4");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("子网掩码：")
                                 << QStringLiteral("子网掩码，第 1 段（共 4 段）")
                                 << QStringLiteral("子网掩码，第 4 段（共 4 段）");
        QTest::newRow("ASCII colon") << UiLanguage::English << QStringLiteral("DNS: ")
                                     << QStringLiteral("DNS, box 1 of 4") << QStringLiteral("DNS, box 4 of 4");
        // With no label the name starts at the place, with no comma left over in front.
        QTest::newRow("no label, Chinese") << UiLanguage::Chinese << QString() << QStringLiteral("第 1 段（共 4 段）")
                                           << QStringLiteral("第 4 段（共 4 段）");
    }
    void names()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, label);
        QFETCH(QString, first);
        QFETCH(QString, last);
        IpAddressEdit edit(language);
        edit.SetLabel(label);
        const QList<QLineEdit*> octets = edit.findChildren<QLineEdit*>();
        // Checked before first() and last(), which need a list that is not empty. The octets come
        // in the order they were created, which the names expect to be left to right.
        QCOMPARE(octets.size(), 4);
        QCOMPARE(octets.first()->accessibleName(), first);
        QCOMPARE(octets.last()->accessibleName(), last);
    }

    // A whole address pasted into any octet fills the field; anything else pasted that holds a
    // point changes nothing at all.
    void pasteWholeAddress_data()
    {
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::newRow("into the first") << 0 << QStringLiteral("192.168.1.20") << QStringLiteral("192.168.1.20");
        // The address fills the field from its first octet, wherever the paste was made.
        QTest::newRow("into the last") << 3 << QStringLiteral("10.213.0.254") << QStringLiteral("10.213.0.254");
        QTest::newRow("blanks and a line break around it")
            << 1 << QStringLiteral(" 172.16.0.9\n") << QStringLiteral("172.16.0.9");
        QTest::newRow("zero-padded") << 2 << QStringLiteral("192.168.001.020") << QStringLiteral("192.168.1.20");
        // Leading zeros do not count towards an octet's length: 0192 reads 192 and 0020 reads 20.
        // The 1000 further down also has four digits but is a value above 255, so it is refused.
        QTest::newRow("padded past three digits, as a spreadsheet may")
            << 0 << QStringLiteral("0192.0168.0001.0020") << QStringLiteral("192.168.1.20");
        QTest::newRow("hex") << 0 << QStringLiteral("0x0a.0.0.1") << QStringLiteral("1.2.3.4");
        // All or nothing: the three good octets in front are not taken over either.
        QTest::newRow("octet past 255") << 0 << QStringLiteral("192.168.1.256") << QStringLiteral("1.2.3.4");
        QTest::newRow("three octets") << 0 << QStringLiteral("192.168.1") << QStringLiteral("1.2.3.4");
        QTest::newRow("five octets") << 3 << QStringLiteral("1.2.3.4.5") << QStringLiteral("1.2.3.4");
        QTest::newRow("a name") << 0 << QStringLiteral("radio.example.com") << QStringLiteral("1.2.3.4");
        QTest::newRow("with a port") << 0 << QStringLiteral("10.0.0.1:80") << QStringLiteral("1.2.3.4");
        QTest::newRow("four-digit octet") << 0 << QStringLiteral("10.0.0.1000") << QStringLiteral("1.2.3.4");
        // 200,000 characters with far too many points; like the other refused rows, it must leave
        // the field as it was.
        QTest::newRow("huge") << 0 << QStringLiteral("1.").repeated(100000) << QStringLiteral("1.2.3.4");
    }
    void pasteWholeAddress()
    {
        QFETCH(int, octet);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        Window window;
        QVERIFY(window.Ready());
        window.address->setText(QStringLiteral("1.2.3.4"));
        QLineEdit* box = window.address->findChildren<QLineEdit*>().at(octet);
        box->setFocus();
        // With the octet's digit selected, the paste would replace it, so a refused paste has
        // something to lose.
        box->selectAll();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        // The field is filled once the octet's own edit is over.
        QTest::qWait(20);
        QCOMPARE(window.address->text(), text);
    }
};

// The QApplication made here also provides the clipboard and the focus handling that these tests
// rely on.
QTEST_MAIN(TestIpAddressEdit)
#include "tst_ipaddressedit.moc"
