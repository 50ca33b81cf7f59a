// The Recovery Mode page on its own: its log, Start and Stop, the password guard, the clipboard,
// the log's context menu (Open in Browser, Copy All, Save Log).
#include "RecoveryPageHelpers.h"
#include "TestSupport.h"

#include "platform/StringTable.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a real double-click delivers: press, release, double-click, release.
void DoubleClick(QWidget* widget, QPoint position)
{
    // The position is in the widget's own coordinates. For a list that widget is the viewport,
    // which receives the mouse events and to which visualItemRect() refers.
    QTest::mouseClick(widget, Qt::LeftButton, {}, position);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
}

} // namespace

// Each test builds its own context and page, so no log or message carries over. The three tests
// that create a socket ask for the private namespace themselves; the others run without it.
class RecoveryPageTest : public QObject {
    Q_OBJECT
private slots:
    void openingLines_data();
    void openingLines();
    void logNeitherScrollsNorTrims();
    void startStopWithoutAdapter();
    void passwordLength_data();
    void passwordLength();
    void doubleClickCopiesLine();
    void failedSocketLogsSends();
    void copyAndSaveWholeLog_data();
    void copyAndSaveWholeLog();
    void openWebServiceInBrowser_data();
    void openWebServiceInBrowser();
};

void RecoveryPageTest::openingLines_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QStringList>("lines");
    // The closing rule is the same in both languages. With it the opening text is five lines, so
    // the first line logged later is row 5, an index that other tests here rely on.
    const QString rule(35, QLatin1Char('-'));
    QTest::newRow("English")
        << UiLanguage::English
        << QStringList{QStringLiteral("Notes："),
                       QStringLiteral("1. If have many network adapters in system, please select one first."),
                       QStringLiteral("2. If there is no IP in adapter, can't send packets by it！"),
                       QStringLiteral("3. If the adapter is no carrier in it, will cause an error！"), rule};
    QTest::newRow("Chinese") << UiLanguage::Chinese
                             << QStringList{QStringLiteral("说明："),
                                            QStringLiteral("1. 如果有多个网卡，请先绑定网卡！"),
                                            QStringLiteral("2. 网卡上无IP地址，不可以发送报文！"),
                                            QStringLiteral("3. 网卡无连接，会报错！"), rule};
}

void RecoveryPageTest::openingLines()
{
    QFETCH(UiLanguage, language);
    QFETCH(QStringList, lines);
    TestContext test(language);
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    QCOMPARE(LogLines(page), lines);
    QCOMPARE(StartButton(page)->text(), LoadString(2055, language));
    // Creating the page must not start anything: the socket exists only between Start and Stop.
    QVERIFY(!page.Running());
    QVERIFY(!page.Service().Socket());
}

void RecoveryPageTest::logNeitherScrollsNorTrims()
{
    TestContext test;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    // The list needs a real size on screen, or its scroll bar would have no meaningful range.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* list = page.GetDlgItem<QListWidget>(1007);
    for (int i = 0; i < 2000; ++i)
        page.OnLog(QStringLiteral("line %1").arg(i));
    // Lets the pending layout run, so that the scroll bar's range covers the new lines before it
    // is read.
    QCoreApplication::processEvents();
    // 5 opening lines and 2000 logged ones; the last one is therefore item 2004.
    QCOMPARE(list->count(), 2005);
    // Guards the next check: if everything fitted, the value would be 0 whether or not the log
    // scrolls by itself.
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    QCOMPARE(list->item(2004)->text(), QStringLiteral("line 1999"));
}

void RecoveryPageTest::startStopWithoutAdapter()
{
    REQUIRE_PRIVATE_NETNS();
    TestContext test;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    // No adapter was set, so the service starts without a bind address. The socket must still
    // open, and the log says so in place of the "Bind to address" line.
    StartButton(page)->click();
    QVERIFY(page.Running());
    QVERIFY(page.Service().Socket());
    QVERIFY(!page.Service().Socket()->CreateFailed());
    QCOMPARE(StartButton(page)->text(), QStringLiteral("Stop"));
    QVERIFY(StartButton(page)->isEnabled());
    StartButton(page)->click();
    QVERIFY(!page.Running());
    // Stop drops the socket, so a pointer taken from Socket() must not be kept across it.
    QVERIFY(!page.Service().Socket());
    QCOMPARE(StartButton(page)->text(), QStringLiteral("Start"));
    QCOMPARE(NewLogLines(page), (QStringList{QStringLiteral("No bind address! (Auto select an adapter)"),
                                             QStringLiteral("Service started"), QStringLiteral("Service exited")}));
}

void RecoveryPageTest::passwordLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("starts");
    // The limit is 228 bytes, not characters. U+00E9 takes two bytes in UTF-8, so 114 of them just
    // fit, while 115 make 230 and are refused although they are far fewer than 228 characters.
    QTest::newRow("228 ASCII letters") << QString(228, QLatin1Char('p')) << true;
    QTest::newRow("114 two-byte letters (228 bytes)") << QString(114, QChar(0xe9)) << true;
    QTest::newRow("229 ASCII letters") << QString(229, QLatin1Char('p')) << false;
    QTest::newRow("115 two-byte letters (230 bytes)") << QString(115, QChar(0xe9)) << false;
}

void RecoveryPageTest::passwordLength()
{
    REQUIRE_PRIVATE_NETNS();
    QFETCH(QString, password);
    QFETCH(bool, starts);
    TestContext test;
    const MessageRecorder& messages = test.messages;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    page.GetDlgItem<QLineEdit>(1012)->setText(password);
    StartButton(page)->click();
    QCOMPARE(page.Running(), starts);
    if (starts) {
        QVERIFY(messages.texts.isEmpty());
        // The longest password accepted reaches the socket whole, not cut short.
        QCOMPARE(page.Service().Socket()->Password(), password);
        // The bind line and "Service started"; an error line would make it three.
        QCOMPARE(NewLogLines(page).size(), 2);
    } else {
        // A refused password is caught before anything starts: one message, no socket and no log
        // line, and the button stays on "Start" so that the user can correct the text and try
        // again.
        QCOMPARE(messages.texts, QStringList{LoadString(2061, UiLanguage::English)});
        QVERIFY(!page.Service().Socket());
        QVERIFY(NewLogLines(page).isEmpty());
        QCOMPARE(StartButton(page)->text(), QStringLiteral("Start"));
        QVERIFY(StartButton(page)->isEnabled());
    }
}

void RecoveryPageTest::doubleClickCopiesLine()
{
    TestContext test;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    // The rectangles of the items are of use for clicking only once the list has been shown and
    // laid out.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* list = page.GetDlgItem<QListWidget>(1007);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A known text tells a clipboard left alone from one overwritten with nothing.
    clipboard->setText(QStringLiteral("before"));
    // Item 4 is the last opening line, so a point 20 pixels below its bottom edge lies in the
    // empty part of the list.
    const QPoint belowLines = list->visualItemRect(list->item(4)).bottomLeft() + QPoint(5, 20);
    DoubleClick(list->viewport(), belowLines);
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    // Item 2 is the third opening line, the second note. Its full-width mark at the end must
    // survive the copy.
    DoubleClick(list->viewport(), list->visualItemRect(list->item(2)).center());
    QCOMPARE(clipboard->text(), QStringLiteral("2. If there is no IP in adapter, can't send packets by it！"));
}

void RecoveryPageTest::failedSocketLogsSends()
{
    REQUIRE_PRIVATE_NETNS();
    TestContext test;
    const MessageRecorder& messages = test.messages;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    // No interface has this address, so the socket is never created.
    TolverinBootloaderToolSocket socket(&page.Service(), Adapter::At(PcInterface(), QStringLiteral("10.213.0.99")),
                                        test.messages, std::make_unique<AsyncUdpSocket>());
    // The constructor itself tries to create the socket and reports the failure, so the message is
    // there before anything is sent.
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Service UDP Socket Create() failed: 99")});
    QVERIFY(socket.CreateFailed());
    const MacAddress mac(0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e);
    // Sending on the failed socket returns 0 and logs error 9, EBADF on Linux. The socket was
    // given the page's service, so the line reaches the page's log although the page was never
    // started.
    QCOMPARE(socket.SendCommand(mac, ParamMap{{QStringLiteral("mode"), QStringLiteral("httpd")}}), 0);
    QCOMPARE(NewLogLines(page), QStringList{QStringLiteral("Socket failed to send: 9")});
}

void RecoveryPageTest::copyAndSaveWholeLog_data()
{
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    // The menu text ends in an ellipsis because a dialog follows; the title of that dialog has
    // none.
    QTest::newRow("English") << UiLanguage::English
                             << QStringList{QStringLiteral("Copy All"), QStringLiteral("Save Log…")}
                             << QStringLiteral("Save Log") << QStringLiteral("Text files (*.txt) txt");
    QTest::newRow("Chinese") << UiLanguage::Chinese
                             << QStringList{QStringLiteral("全部复制"), QStringLiteral("保存日志…")}
                             << QStringLiteral("保存日志") << QStringLiteral("文本文件 (*.txt) txt");
}

// Both take every line, whatever is selected, one line of text each.
void RecoveryPageTest::copyAndSaveWholeLog()
{
    QFETCH(UiLanguage, language);
    QFETCH(QStringList, texts);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    TestContext test(language);
    const MessageRecorder& messages = test.messages;
    QTemporaryDir folder;
    FileAnswer& answer = test.files;
    // The answer to the save question has to be in place before Save Log is triggered. The folder
    // is temporary and goes away with the test.
    answer.choice = SaveChoice{folder.filePath(QStringLiteral("recovery.txt")), 0};
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    page.OnLog(QStringLiteral("a=1;b=2;"));
    page.OnLog(WebLine(QStringLiteral("192.168.1.1")));
    auto* list = page.GetDlgItem<QListWidget>(1007);
    // Selects one line, the first after the opening text, to show that both actions ignore the
    // selection.
    list->setCurrentRow(5);
    // The last line ends in a newline too: seven lines, seven newlines.
    const QString log = LogLines(page).join(QLatin1Char('\n')) + QLatin1Char('\n');

    // With this policy Qt builds the context menu from the list's own actions, so checking those
    // actions checks the menu.
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Index 0 is Open in Browser, which has its own test; Copy All and Save Log follow in that
    // order.
    const QList<QAction*> actions = list->actions().mid(1);
    QCOMPARE((QStringList{actions.value(0)->text(), actions.value(1)->text()}), texts);
    actions[0]->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), log);
    actions[1]->trigger();
    QCOMPARE(answer.titles, QStringList{title});
    QCOMPARE(answer.filters, QList<QStringList>{{filter}});
    QFile saved(answer.choice->path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Compares raw bytes: the file is UTF-8 with bare newlines and no byte order mark, which
    // matters for the Chinese text and the full-width marks.
    QCOMPARE(saved.readAll(), log.toUtf8());
    QVERIFY(messages.texts.isEmpty());
}

void RecoveryPageTest::openWebServiceInBrowser_data()
{
    QTest::addColumn<UiLanguage>("language");
    // The codes are the results of the launches in order; a launch without a code succeeds. One
    // failure followed by a handler thus gives two launches and no message.
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QStringList>("said");
    const QString opener = QStringLiteral("xdg-open http://192.168.1.1");
    QTest::newRow("opened") << UiLanguage::English << QList<int>() << QString() << QStringList{opener} << QStringList();
    QTest::newRow("the HTML handler after the opener failed")
        << UiLanguage::English << QList<int>{kLaunchFileNotFound} << QStringLiteral("web-browser %u")
        << QStringList{opener, QStringLiteral("web-browser http://192.168.1.1")} << QStringList();
    // With no handler there is nothing to try second, so one failed launch already brings the
    // message. In the Chinese row a handler exists, and both launches have to fail first.
    QTest::newRow("nothing opens it") << UiLanguage::English << QList<int>{kLaunchFileNotFound} << QString()
                                      << QStringList{opener}
                                      << QStringList{
                                             QStringLiteral("No browser could be opened for http://192.168.1.1.")};
    QTest::newRow("nothing opens it, in Chinese")
        << UiLanguage::Chinese << QList<int>{kLaunchFileNotFound, kLaunchAccessDenied}
        << QStringLiteral("web-browser %u") << QStringList{opener, QStringLiteral("web-browser http://192.168.1.1")}
        << QStringList{QStringLiteral("无法用浏览器打开 http://192.168.1.1。")};
}

// Open in Browser is offered on the line that says where a web service is open, and only there;
// it goes through the Help link's opener. The double-click still copies that line.
void RecoveryPageTest::openWebServiceInBrowser()
{
    QFETCH(UiLanguage, language);
    QFETCH(QList<int>, codes);
    QFETCH(QString, handler);
    QFETCH(QStringList, started);
    QFETCH(QStringList, said);
    TestContext test(language);
    test.links.codes = codes;
    test.links.handler = handler;
    CTolverinBootloaderToolBasicDlg page(test.context);
    QVERIFY(page.Create(nullptr));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Sent as data through the service's signal, not as finished text, so the page knows the kind
    // of line. The parameters become row 5, the web service row 6 and the plain look-alike row 7.
    emit page.Service().Logged({LogLine::Parameters, QStringLiteral("a=1;")});
    emit page.Service().Logged({LogLine::WebServiceOpen, QStringLiteral("192.168.1.1")});
    // A line that only reads like one names no address.
    page.OnLog(WebLine(QStringLiteral("192.168.1.2")));
    auto* list = page.GetDlgItem<QListWidget>(1007);
    QAction* open = list->actions().value(0);
    QCOMPARE(open->text(), LoadString(2300, language));

    // An opening note, the parameters and the look-alike. Row 7 shows that the action goes by the
    // data behind a line and not by its wording.
    for (int row : {2, 5, 7}) {
        list->setCurrentRow(row);
        QVERIFY2(!open->isVisible(), qPrintable(list->item(row)->text()));
    }
    // Making the row current is enough to update the action; the menu need not be opened.
    list->setCurrentRow(6);
    QVERIFY(open->isVisible());
    open->trigger();
    // Lists each launch in order, with %u in the handler replaced by the address.
    QCOMPARE(test.links.started, started);
    QCOMPARE(test.messages.texts, said);

    DoubleClick(list->viewport(), list->visualItemRect(list->item(6)).center());
    // The copy is the whole line as displayed, not the bare address that the browser was given.
    QCOMPARE(QGuiApplication::clipboard()->text(), WebLine(QStringLiteral("192.168.1.1")));
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(RecoveryPageTest)
#include "tst_recovery_page.moc"
