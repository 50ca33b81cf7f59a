// Every message box of the tool, raised the way the user meets it, and the icon it shows: a
// box of the application's own shows the exclamation mark even where its text names no icon;
// one that a page owns shows none; the link's failure has its own exclamation mark.
#include "FakeAdapterSource.h"
#include "LoopbackDevices.h"
#include "TestSupport.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "help/CHyperLink.h"
#include "mgmt/CTolverinBootloaderToolWebmngDlg.h"
#include "mgmt/TolverinBootloaderToolUdpSocket.h"
#include "platform/StringTable.h"
#include "recovery/CTolverinBootloaderToolBasicDlg.h"
#include "recovery/TolverinBootloaderToolSocket.h"
#include "widgets/QtMessageBox.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Raises a message box, the tool made with the test's recorders.
using Raise = std::function<void(TestContext& test)>;

// The 02 in the first octet marks a locally administered address, so it cannot be the one a
// manufacturer gave to a real card.
constexpr MacAddress kLocalMac{0x02, 0, 0, 0, 0, 1};

// The socket that `make` builds on a loopback transport, whose reading then fails as a kernel
// socket's can.
template <typename Make> void ReceiveFails(Make make)
{
    // Declared before the socket so that it is destroyed after it: the socket's transport belongs
    // to this segment.
    TestSegment segment;
    auto transport = segment.Transport();
    // The reference is taken before the move, since `transport` is null afterwards. It stays good
    // while the socket, the transport's new owner, is alive.
    LoopbackTransport& loopback = *transport;
    const auto socket = make(std::move(transport));
    // The failure is set up only once the socket exists, and the socket is kept in a local so that
    // it is still there to report the error when the segment delivers.
    loopback.FailReceiving(EIO);
    segment.DeliverAll();
}

// Not an address of the namespace's adapter, so binding to it fails.
Adapter ForeignAdapter()
{
    // Binding to an address that no local interface holds gives EADDRNOTAVAIL, which is 99 on
    // Linux; the two "Create() failed: 99" rows expect that number.
    return Adapter::At(PcInterface(), QStringLiteral("10.213.0.99"));
}

// Presses a button of a scan page that stands alone, without a main window. Nobody has handed the
// page an adapter or started a scan, which is the state the three rows using this need.
void scanPageButton(TestContext& test, int button, bool withSelectedRow)
{
    CTolverinBootloaderToolWebmngDlg page(test.context);
    page.Create(nullptr);
    if (withSelectedRow) {
        const QByteArray reply = QByteArray::fromHex("0011220000010ad5000bffffff00");
        // The reply goes straight to the session table, so a device row appears without a socket
        // or a running scan.
        page.Service().Sessions().OnDiscoveryReply(reinterpret_cast<const quint8*>(reply.constData()),
                                                   int(reply.size()));
        auto* list = page.GetDlgItem<QTableView>(1019);
        // Selects the row that the reply has just added; the selection must be in place before the
        // click, which is when the page looks at it.
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    page.GetDlgItem<QPushButton>(button)->click();
}

} // namespace

// Must stand at global scope and before the test class, which uses Raise as a column type.
Q_DECLARE_METATYPE(Raise)

class MessageBoxesTest : public QObject {
    Q_OBJECT
private slots:
    // The functions are only stored here. They run later in icon(), each with a fresh TestContext,
    // which is why they take it as an argument and capture nothing.
    void icon_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<bool>("opensSocket");
        QTest::addColumn<QString>("text");
        QTest::addColumn<MessageIcon>("icon");

        // Initialise raises the box itself before it returns false, so a temporary window is
        // enough and is never shown.
        QTest::newRow("socket library unavailable") << Raise([](TestContext& test) {
            FakeAdapterSource source;
            source.socketsWork = false;
            CTolverinBootloaderToolDlg(source, test.context).Initialise();
        }) << false << QStringLiteral("Init Socket Error")
                                                    << MessageIcon::Exclamation;

        QTest::newRow("Scan without an adapter (2113)")
            << Raise([](TestContext& test) { scanPageButton(test, 1021, false); }) << false
            << QStringLiteral("Please select network adapter") << MessageIcon::Exclamation;
        QTest::newRow("Config with no row selected (2114), owned by the page")
            << Raise([](TestContext& test) { scanPageButton(test, 1022, false); }) << false
            << QStringLiteral("Please select devices to config") << MessageIcon::None;
        // With a row selected, the missing selection is no longer a reason to refuse, and what
        // remains is that no scan is running.
        QTest::newRow("Config while not scanning (2115), owned by the page")
            << Raise([](TestContext& test) { scanPageButton(test, 1051, true); }) << false
            << QStringLiteral("Don't stop scan when configing") << MessageIcon::None;

        // No adapter is picked here either, yet the one box expected is about the password of 229
        // characters. Its text comes from the string table, so a change of wording there does not
        // break this row.
        QTest::newRow("Recovery password too long") << Raise([](TestContext& test) {
            CTolverinBootloaderToolBasicDlg page(test.context);
            page.Create(nullptr);
            page.GetDlgItem<QLineEdit>(1012)->setText(QString(229, QLatin1Char('p')));
            page.GetDlgItem<QPushButton>(1010)->click();
        }) << false << LoadString(2061, UiLanguage::English)
                                                    << MessageIcon::Exclamation;

        // Calls the error display directly with code 2, so no link has to be opened; the reason
        // follows the heading after a blank line.
        QTest::newRow("link cannot be opened")
            << Raise([](TestContext& test) { CHyperLink(test.links, test.messages).ShowOpenError(2); }) << false
            << QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found.")
            << MessageIcon::Exclamation;

        // The socket is a temporary that is gone at the end of the statement, so its constructor
        // must raise the box. A real AsyncUdpSocket is used because the failure has to come from
        // the kernel.
        QTest::newRow("management socket cannot be created") << Raise([](TestContext& test) {
            CTolverinBootloaderToolWebmngDlg page(test.context);
            TolverinBootloaderToolUdpSocket(&page.Service(), kLocalMac, ForeignAdapter(),
                                            std::make_unique<AsyncUdpSocket>(), test.messages, test.diagnostics);
        }) << true << QStringLiteral("Service UDP Socket Create() failed: 99")
                                                             << MessageIcon::Exclamation;
        // The page is declared outside ReceiveFails and so outlives the socket, which was given a
        // pointer to its service. Capturing by reference is fine, as the function is called before
        // ReceiveFails returns.
        QTest::newRow("management socket receive fails") << Raise([](TestContext& test) {
            CTolverinBootloaderToolWebmngDlg page(test.context);
            ReceiveFails([&](std::unique_ptr<DatagramTransport> transport) {
                return std::make_unique<TolverinBootloaderToolUdpSocket>(&page.Service(), kLocalMac,
                                                                         LoopbackPcAdapter(), std::move(transport),
                                                                         test.messages, test.diagnostics);
            });
        }) << true << QStringLiteral("Error occurred") << MessageIcon::Exclamation;
        // The same two failures for the bootloader's socket, which belongs to the recovery page
        // and takes neither a MAC nor a diagnostics recorder.
        QTest::newRow("bootloader socket cannot be created") << Raise([](TestContext& test) {
            CTolverinBootloaderToolBasicDlg page(test.context);
            TolverinBootloaderToolSocket(&page.Service(), ForeignAdapter(), test.messages,
                                         std::make_unique<AsyncUdpSocket>());
        }) << true << QStringLiteral("Service UDP Socket Create() failed: 99")
                                                             << MessageIcon::Exclamation;
        QTest::newRow("bootloader socket receive fails") << Raise([](TestContext& test) {
            CTolverinBootloaderToolBasicDlg page(test.context);
            ReceiveFails([&](std::unique_ptr<DatagramTransport> transport) {
                return std::make_unique<TolverinBootloaderToolSocket>(&page.Service(), LoopbackPcAdapter(),
                                                                      test.messages, std::move(transport));
            });
        }) << true << QStringLiteral("Error occurred") << MessageIcon::Exclamation;
    }

    // A question's default answer is No, in either language: Enter and Esc both say No.
    void questionDefaultsToNo_data()
    {
        // The button texts are columns because they, too, depend on the language, including the
        // letter after & that serves as the shortcut.
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("no");
        QTest::newRow("English, Enter") << UiLanguage::English << int(Qt::Key_Return) << QStringLiteral("&Yes")
                                        << QStringLiteral("&No");
        QTest::newRow("Chinese, Enter") << UiLanguage::Chinese << int(Qt::Key_Return) << QStringLiteral("是(&Y)")
                                        << QStringLiteral("否(&N)");
        QTest::newRow("English, Esc") << UiLanguage::English << int(Qt::Key_Escape) << QStringLiteral("&Yes")
                                      << QStringLiteral("&No");
    }
    void questionDefaultsToNo()
    {
        QFETCH(UiLanguage, language);
        QFETCH(int, key);
        QFETCH(QString, yes);
        QFETCH(QString, no);
        // The real message boxes, not the recorder that the other test uses: the default button
        // and the keys can be tried only on a box that is on the screen.
        QtMessageBoxes boxes(QStringLiteral("Halvane Device Tool"), language);
        QStringList seen;
        // Ask does not return until the box is answered, so the answer must be queued first; the
        // timer fires in the box's own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Texts are copied out now, as the box is gone once the key has closed it. The order
            // is title, question, default button, Yes, No, so the third entry must equal the
            // fifth.
            seen << box->windowTitle() << box->text() << box->defaultButton()->text()
                 << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
            // Sent to the box, not to a button: Enter then presses the default button and Esc the
            // escape button, and both must make Ask return false.
            QTest::keyClick(box, Qt::Key(key));
        });
        QVERIFY(!boxes.Ask(QStringLiteral("Really?")));
        QCOMPARE(seen, QStringList({QStringLiteral("Halvane Device Tool"), QStringLiteral("Really?"), no, yes, no}));
    }

    void icon()
    {
        QFETCH(Raise, raise);
        QFETCH(bool, opensSocket);
        QFETCH(QString, text);
        QFETCH(MessageIcon, icon);
        // Only the rows for the two sockets depend on the namespace's addresses; the others can
        // run without it.
        if (opensSocket)
            REQUIRE_PRIVATE_NETNS();
        TestContext test;
        const MessageRecorder& messages = test.messages;
        raise(test);
        // Comparing whole lists also fails when a second box follows the expected one, or when
        // none was raised.
        QCOMPARE(messages.texts, QStringList{text});
        QCOMPARE(messages.icons, QList<MessageIcon>{icon});
    }
};

// Creates a QApplication, which the widgets need, so this test cannot use the GUI-less main.
QTEST_MAIN(MessageBoxesTest)
#include "tst_messageboxes.moc"
