// The hyperlink label: what a click does with the launcher's answers, what the user sees
// (colours drawn, messages, size), with a launcher that only records.
#include "TestSupport.h"

#include "help/CHyperLink.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

namespace {

const QString kUrl = QStringLiteral("https://www.example.com");

// A window holding one link laid out 200 x 40 pixels at (10, 10).
struct LinkWindow {
    TestContext test;
    RecordingLauncher* launcher = &test.links;
    QWidget window;
    CHyperLink* link = new CHyperLink(test.links, test.messages, &window);

    explicit LinkWindow(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
    {
        window.resize(300, 80);
        link->setText(kUrl);
        link->setAlignment(alignment);
        link->setGeometry(10, 10, 200, 40);
        link->PreSubclassWindow();
    }
    bool Show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// The underline is drawn in the text colour without blending, so the colour shows up as
// exact pixels.
bool drawnIn(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

const QColor kLinkColour(0, 0, 238);
const QColor kVisitedColour(85, 26, 139);

} // namespace

class TestHyperLink : public QObject {
    Q_OBJECT
private slots:
    void showOpenError_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("0") << 0 << QStringLiteral("The operating system is out\nof memory or resources.");
        QTest::newRow("2") << 2 << QStringLiteral("The specified file was not found.");
        QTest::newRow("11") << 11
                            << QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        QTest::newRow("26 keeps its trailing blank") << 26 << QStringLiteral("A sharing violation occurred. ");
        QTest::newRow("31") << 31
                            << QStringLiteral("There is no application associated\nwith the given filename extension.");
        QTest::newRow("32") << 32 << QStringLiteral("The specified dynamic-link library was not found.");
        QTest::newRow("42 unlisted") << 42 << QStringLiteral("Unknown Error (42) occurred.");
        QTest::newRow("1 unlisted") << 1 << QStringLiteral("Unknown Error (1) occurred.");
    }
    void showOpenError()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        TestContext test;
        const MessageRecorder& messages = test.messages;
        CHyperLink(test.links, test.messages).ShowOpenError(code);
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Unable to open hyperlink:\n\n") + reason});
        QCOMPARE(messages.icons, QList<MessageIcon>{MessageIcon::Exclamation});
    }

    // The desktop's opener first; the registered HTML program only when the opener failed,
    // and then its own result counts. Without a registered program the opener's result does.
    void openLink_data()
    {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<int>("result");
        const QString opener = QStringLiteral("xdg-open ") + kUrl;
        QTest::newRow("opener works") << QList<int>{} << QStringLiteral("firefox-esr %u") << QStringList{opener}
                                      << kLaunchSucceeded;
        QTest::newRow("opener missing, nothing registered")
            << QList<int>{kLaunchFileNotFound} << QString() << QStringList{opener} << kLaunchFileNotFound;
        QTest::newRow("opener missing, registered program runs")
            << QList<int>{kLaunchFileNotFound} << QStringLiteral(R"("/opt/b/browser" "%u")")
            << QStringList{opener, QStringLiteral("/opt/b/browser ") + kUrl} << kLaunchSucceeded;
        QTest::newRow("registered program cannot start")
            << QList<int>{kLaunchFileNotFound, kLaunchAccessDenied} << QStringLiteral("/opt/b/browser %u")
            << QStringList{opener, QStringLiteral("/opt/b/browser ") + kUrl} << kLaunchAccessDenied;
    }
    void openLink()
    {
        QFETCH(QList<int>, codes);
        QFETCH(QString, handler);
        QFETCH(QStringList, started);
        QFETCH(int, result);
        TestContext test;
        RecordingLauncher* launcher = &test.links;
        launcher->codes = codes;
        launcher->handler = handler;
        CHyperLink link(test.links, test.messages);
        QCOMPARE(link.OpenLink(kUrl), result);
        QCOMPARE(launcher->started, started);
    }

    // Link colour, visited after a successful click, back to the link colour after a failed
    // one (with its message); the highlight colour while hovered, whatever the state.
    void colourStates()
    {
        LinkWindow w;
        QVERIFY(w.Show());
        const QColor hover = QApplication::palette().color(QPalette::Highlight);
        const MessageRecorder& messages = w.test.messages;
        QVERIFY(drawnIn(w.link, kLinkColour));

        QTest::mouseClick(w.link, Qt::LeftButton);
        QCOMPARE(w.launcher->started, QStringList{QStringLiteral("xdg-open ") + kUrl});
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(drawnIn(w.link, kVisitedColour));
        QVERIFY(!drawnIn(w.link, kLinkColour));

        QEnterEvent enter(QPointF(2, 2), QPointF(12, 12), QPointF(12, 12));
        QApplication::sendEvent(w.link, &enter);
        QVERIFY(drawnIn(w.link, hover));
        QVERIFY(!drawnIn(w.link, kVisitedColour));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.link, &leave);
        QVERIFY(drawnIn(w.link, kVisitedColour));

        w.launcher->codes = {kLaunchFileNotFound};
        QTest::mouseClick(w.link, Qt::LeftButton);
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found.")});
        QVERIFY(drawnIn(w.link, kLinkColour));
        QVERIFY(!drawnIn(w.link, kVisitedColour));
    }

    // The label shrinks to its text, keeping the edge (or centre) its alignment names; the
    // height becomes the text's unless the text is centred vertically.
    void fitToText_data()
    {
        QTest::addColumn<Qt::Alignment>("alignment");
        QTest::newRow("left") << (Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("centred") << (Qt::AlignHCenter | Qt::AlignTop);
        QTest::newRow("right") << (Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("vertically centred") << (Qt::AlignLeft | Qt::AlignVCenter);
    }
    void fitToText()
    {
        QFETCH(Qt::Alignment, alignment);
        const QRect before(10, 10, 200, 40);
        LinkWindow w(alignment);
        const QRect after = w.link->geometry();
        const QFontMetrics metrics(w.link->font());
        const int textWidth = metrics.horizontalAdvance(kUrl);
        QVERIFY(w.link->font().underline());
        QVERIFY(textWidth < before.width());
        QVERIFY(qAbs(after.width() - textWidth) <= 1);
        QVERIFY(qAbs(after.height() - metrics.height()) <= 1);
        if (alignment & Qt::AlignHCenter)
            QVERIFY(qAbs(after.center().x() - before.center().x()) <= 1);
        else if (alignment & Qt::AlignRight)
            QCOMPARE(after.right(), before.right());
        else
            QCOMPARE(after.left(), before.left());
        if (alignment & Qt::AlignVCenter)
            QVERIFY(qAbs(after.center().y() - before.center().y()) <= 1);
        else
            QCOMPARE(after.top(), before.top());
    }

    // Beside the shrunk text a click reaches the window, not the link.
    void clickBesideTheText()
    {
        LinkWindow w;
        QVERIFY(w.Show());
        // QTest delivers to the widget it is given; the window system would pick the child
        // under the pointer.
        const auto clickAt = [&](QPoint position) {
            QWidget* target = w.window.childAt(position);
            if (!target)
                target = &w.window;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&w.window, position));
        };
        clickAt(QPoint(w.link->geometry().right() + 20, 15));
        QVERIFY(w.launcher->started.isEmpty());
        clickAt(w.link->geometry().center());
        QCOMPARE(w.launcher->started.size(), 1);
    }

    // Target and text fill each other in only when subclassing happens; a target set later
    // changes the tooltip and the size, never the text.
    void textAndTarget()
    {
        TestContext test;
        QWidget window;
        auto* early = new CHyperLink(test.links, test.messages, &window);
        early->SetLinkUrl(kUrl);
        early->PreSubclassWindow();
        QCOMPARE(early->text(), kUrl);
        QCOMPARE(early->toolTip(), kUrl);

        auto* late = new CHyperLink(test.links, test.messages, &window);
        late->PreSubclassWindow();
        late->SetLinkUrl(kUrl);
        QCOMPARE(late->text(), QString());
        QCOMPARE(late->toolTip(), kUrl);

        auto* labelled = new CHyperLink(test.links, test.messages, &window);
        labelled->setText(kUrl);
        labelled->PreSubclassWindow();
        QCOMPARE(labelled->toolTip(), kUrl);
        QCOMPARE(labelled->cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(TestHyperLink)
#include "tst_hyperlink.moc"
