// The titles the window system shows, read from the X server (_NET_WM_NAME, what a window
// manager draws in the title bar), for windows of the tool as its start-up sets them up:
// the main window, both configuration dialogs and a message box. Qt can change a title on its
// way to the window system, so the widget's own title proves nothing.
#include "TestSupport.h"

#include "app/CTolverinBootloaderToolApp.h"
#include "app/CTolverinBootloaderToolDlg.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The window's _NET_WM_NAME property, as the X server holds it.
QString windowSystemTitle(const QWidget* window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return QStringLiteral("(not on X11)");
    xcb_connection_t* connection = x11->connection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom(connection, "_NET_WM_NAME"),
                         atom(connection, "UTF8_STRING"), 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return QStringLiteral("(no reply)");
    const QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                            xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
}

// Runs `inside` once the next modal window is up and exposed, then closes that window.
void whenModalUp(const std::function<void(QWidget*)>& inside)
{
    QTimer::singleShot(0, qApp, [inside] {
        QWidget* window = nullptr;
        if (QTest::qWaitFor([&] { return (window = QApplication::activeModalWidget()) != nullptr; }, 5000)
            && QTest::qWaitForWindowExposed(window))
            inside(window);
        if (window)
            window->close();
    });
}

struct Seen {
    QString mainWindow;
    QString network;
    QString wireless;
    QString box;
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    bool okHasPicture = true;
};

} // namespace

class WindowTitlesTest : public QObject {
    Q_OBJECT
private slots:
    void titles_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("wireless");
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("Config Network")
                                 << QStringLiteral("Config Wireless");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("配置网络") << QStringLiteral("配置无线");
    }

    // The whole start-up runs, because that is where a title that every window would carry
    // could come from. Each window's title is exactly its template's caption; a message box
    // has the tool's name.
    void titles()
    {
        // The start-up checks that sockets can be opened.
        REQUIRE_PRIVATE_NETNS();
        QFETCH(UiLanguage, language);
        QFETCH(QString, network);
        QFETCH(QString, wireless);
        Seen seen;
        whenModalUp([&](QWidget* window) {
            seen.mainWindow = windowSystemTitle(window);
            auto* mainWindow = qobject_cast<CTolverinBootloaderToolDlg*>(window);
            if (!mainWindow)
                return;
            whenModalUp([&](QWidget* dialog) { seen.network = windowSystemTitle(dialog); });
            mainWindow->ScanPage().NetworkDialog().DoModal();
            whenModalUp([&](QWidget* dialog) { seen.wireless = windowSystemTitle(dialog); });
            mainWindow->ScanPage().WirelessDialog().DoModal();
            whenModalUp([&](QWidget* box) {
                seen.box = windowSystemTitle(box);
                if (auto* messageBox = qobject_cast<QMessageBox*>(box)) {
                    seen.boxIcon = messageBox->icon();
                    seen.okHasPicture = !messageBox->button(QMessageBox::Ok)->icon().isNull();
                }
            });
            // Scan with no adapter picked says so in a box of the application's own.
            mainWindow->ScanPage().GetDlgItem<QPushButton>(1021)->click();
        });
        CTolverinBootloaderToolApp(language).InitInstance();

        QCOMPARE(seen.mainWindow, QStringLiteral("Halvane Device Tool"));
        QCOMPARE(seen.network, network);
        QCOMPARE(seen.wireless, wireless);
        QCOMPARE(seen.box, QStringLiteral("Halvane Device Tool"));
        QCOMPARE(seen.boxIcon, QMessageBox::Warning);
        QVERIFY(!seen.okHasPicture);
    }
};

QTEST_MAIN(WindowTitlesTest)
#include "tst_windowtitles.moc"
