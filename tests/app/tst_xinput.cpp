// The window driven as a user drives it: the pointer and the keys go through the X server
// (XTest, by xdotool), so the X server, the window system's focus and Qt's choice of the
// widget that takes a click all play their part, which Qt Test's own events skip. For every
// edit and every octet of every address field of the Scan Device and Recovery Mode pages and
// of Config Network: a click on it, then typing, must land in that control and nowhere else;
// each combo box of Config Wireless must take the entry chosen with the pointer or the keys.
// The windows are made with a fake adapter list and nothing is pressed that opens a socket.
#include "ExportDevices.h"
#include "FakeAdapterSource.h"
#include "XInput.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The template control a widget belongs to ("ctl1028"), and for an octet of an address field
// which one ("ctl1028 Octet 1"); "(none)" for no widget.
QString where(const QWidget* widget)
{
    static const QRegularExpression controlName(QStringLiteral("^ctl\\d+$"));
    if (!widget)
        return QStringLiteral("(none)");
    QString part;
    for (; widget; widget = widget->parentWidget()) {
        if (controlName.match(widget->objectName()).hasMatch())
            return part.isEmpty() ? widget->objectName() : widget->objectName() + u' ' + part;
        if (qobject_cast<const IpAddressEdit*>(widget->parentWidget()))
            part = widget->accessibleName();
    }
    return QStringLiteral("(outside any control)");
}

// What every edit and address field of a window holds, one "ctl<id>=text" line each.
QStringList texts(const QWidget* window)
{
    QStringList lines;
    for (const QWidget* control : window->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^ctl\\d+$")))) {
        if (const auto* address = qobject_cast<const IpAddressEdit*>(control))
            lines << control->objectName() + u'=' + address->text();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
            lines << control->objectName() + u'=' + edit->text();
    }
    lines.sort();
    return lines;
}

QStringList choices(const QWidget* window)
{
    QStringList lines;
    for (const QComboBox* combo : window->findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^ctl\\d+$"))))
        lines << combo->objectName() + u'=' + combo->currentText();
    lines.sort();
    return lines;
}

enum class Place { ScanPage, RecoveryPage, ConfigNetwork, ConfigWireless };

// Runs `inside` once `dialog`, run modally, is the active window and holds the focus, then
// Runs `inside` on the window of `place` as the tool shows it: the main window run modally,
// with a page brought up by a click on its tab, or a dialog opened over it as its buttons
// open it.
void inWindow(Place place, const std::function<void(QWidget*)>& inside)
{
    TestContext test;
    FakeAdapterSource source;
    source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
    CTolverinBootloaderToolDlg mainWindow(source, test.context);
    bool dialogActive = true;
    QVERIFY(whileActive(mainWindow, [&] {
        if (place == Place::ScanPage || place == Place::RecoveryPage) {
            const int index = place == Place::ScanPage ? 0 : 1;
            QTabBar* tabs = mainWindow.Tabs()->tabBar();
            QVERIFY(click(tabs, tabs->tabRect(index).center()));
            QWidget* page = index == 0 ? static_cast<QWidget*>(&mainWindow.ScanPage()) : &mainWindow.RecoveryPage();
            QTRY_VERIFY(page->isVisible());
            // The whole window, so that what lands on another page shows too.
            inside(&mainWindow);
            return;
        }
        TemplateDialog& dialog = place == Place::ConfigNetwork
                                     ? static_cast<TemplateDialog&>(mainWindow.ScanPage().NetworkDialog())
                                     : mainWindow.ScanPage().WirelessDialog();
        dialogActive = whileActive(dialog, [&] { inside(&dialog); });
    }));
    QVERIFY(dialogActive);
}

QWidget* control(const QWidget* window, int id)
{
    return window->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
}

} // namespace

Q_DECLARE_METATYPE(Place)

class XInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X server (tests/with-xvfb)");
        QVERIFY2(xdotool({QStringLiteral("getmouselocation")}), "xdotool does not reach the X server");
    }

    // `ticks` are check boxes clicked first, to enable the control; `octet` is the address
    // field's octet clicked (1 to 4), 0 for an ordinary edit. The control is blanked first.
    void clickAndType_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("Scan Device, user name")
            << Place::ScanPage << QList<int>{} << 1037 << 0 << QStringLiteral("operator") << QStringLiteral("operator");
        QTest::newRow("Scan Device, password")
            << Place::ScanPage << QList<int>{} << 1050 << 0 << QStringLiteral("s3cret!") << QStringLiteral("s3cret!");
        QTest::newRow("Recovery Mode, password") << Place::RecoveryPage << QList<int>{} << 1012 << 0
                                                 << QStringLiteral("boot pass") << QStringLiteral("boot pass");
        // From the octet clicked on, the rest of one address; the octets before stay blank.
        const QStringList address = {QStringLiteral("10"), QStringLiteral("213"), QStringLiteral("0"),
                                     QStringLiteral("254")};
        const std::pair<int, const char*> fields[] = {
            {1026, "IP Address"}, {1027, "Netmask"}, {1028, "Gate"}, {1029, "DNS"}};
        for (const auto& [id, name] : fields) {
            for (int octet = 1; octet <= 4; ++octet) {
                QStringList expected = address;
                for (int before = 0; before < octet - 1; ++before)
                    expected[before] = QStringLiteral("0");
                QTest::addRow("Config Network, %s, octet %d", name, octet)
                    << Place::ConfigNetwork << QList<int>{} << id << octet << address.mid(octet - 1).join(u'.')
                    << expected.join(u'.');
            }
        }
        // The server edit is greyed out until "Set" and then "Enable" are ticked.
        QTest::newRow("Config Network, management server")
            << Place::ConfigNetwork << QList<int>{1048, 1044} << 1038 << 0 << QStringLiteral("10.213.0.9")
            << QStringLiteral("10.213.0.9");
    }

    void clickAndType()
    {
        QFETCH(Place, place);
        QFETCH(QList<int>, ticks);
        QFETCH(int, id);
        QFETCH(int, octet);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        inWindow(place, [&](QWidget* window) {
            for (int tick : ticks) {
                auto* check = qobject_cast<QCheckBox*>(control(window, tick));
                QVERIFY(check);
                QVERIFY(click(check));
                QTRY_VERIFY(check->isChecked());
            }
            QWidget* target = control(window, id);
            QVERIFY(target);
            QTRY_VERIFY(target->isEnabled());
            if (auto* address = qobject_cast<IpAddressEdit*>(target)) {
                address->setText(QString());
                target = address->findChildren<QLineEdit*>().at(octet - 1);
            } else {
                qobject_cast<QLineEdit*>(target)->clear();
            }
            QStringList expected = texts(window);
            expected.replaceInStrings(QRegularExpression(QStringLiteral("^ctl%1=.*").arg(id)),
                                      QStringLiteral("ctl%1=%2").arg(id).arg(text));

            // A click only shows something when the focus was elsewhere before it.
            if (where(QApplication::focusWidget()).startsWith(QStringLiteral("ctl%1").arg(id))) {
                QVERIFY(keys({QStringLiteral("Tab")}));
                QTRY_VERIFY(!where(QApplication::focusWidget()).startsWith(QStringLiteral("ctl%1").arg(id)));
            }
            QVERIFY(click(target));
            // Typed even when the click left the focus elsewhere, to show where the text goes.
            const bool focused = QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 2000);
            const QString focusAfterClick = where(QApplication::focusWidget());
            QVERIFY(type(typed));
            QTRY_COMPARE(texts(window), expected);
            QVERIFY(focused);
            QCOMPARE(focusAfterClick, where(target));
        });
    }

    // Pointer: a click opens the list, a click on the entry chooses it. Keys: a click opens
    // the list, Down moves through it and Return chooses.
    void chooseEntry_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<int>("entry");
        const std::pair<int, const char*> combos[] = {
            {1041, "Tx Power"}, {1042, "Channel Bandwidth"}, {1043, "Max Distance"}};
        for (const auto& [id, name] : combos) {
            QTest::addRow("%s, pointer", name) << id << false << 2;
            QTest::addRow("%s, keys", name) << id << true << 3;
        }
    }

    void chooseEntry()
    {
        QFETCH(int, id);
        QFETCH(bool, byKeys);
        QFETCH(int, entry);
        inWindow(Place::ConfigWireless, [&](QWidget* window) {
            auto* combo = qobject_cast<QComboBox*>(control(window, id));
            QVERIFY(combo);
            QVERIFY(combo->count() > entry);
            QStringList expected = choices(window);
            expected.replaceInStrings(QRegularExpression(QStringLiteral("^ctl%1=.*").arg(id)),
                                      QStringLiteral("ctl%1=%2").arg(id).arg(combo->itemText(entry)));

            QVERIFY(click(combo));
            QAbstractItemView* list = combo->view();
            QTRY_VERIFY(list->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(list->window()));
            if (byKeys) {
                QStringList presses(entry - combo->currentIndex(), QStringLiteral("Down"));
                QVERIFY(keys(presses << QStringLiteral("Return")));
            } else {
                const QRect item = list->visualRect(combo->model()->index(entry, 0));
                QVERIFY(list->viewport()->rect().contains(item.center()));
                QVERIFY(click(list->viewport(), item.center()));
            }
            QTRY_VERIFY(!list->isVisible());
            QTRY_COMPARE(choices(window), expected);
            QCOMPARE(combo->currentIndex(), entry);
        });
    }
    // The device list and the Help link as a user drives them, in either language: a click on
    // a header sorts, Enter opens the row that was clicked, Ctrl+F opens the find bar under
    // the list and what is typed there narrows it, Esc closes it; Tab reaches the Help link and
    // Enter or Space opens it. What a screen reader is told is read from the accessibility tree.
    void listAndLinkKeys_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("count");
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("3 of 8 shown");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("显示 3 / 共 8 台");
    }
    void listAndLinkKeys()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, count);
        TestContext test(language);
        FakeAdapterSource source;
        source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
        CTolverinBootloaderToolDlg mainWindow(source, test.context);
        QVERIFY(whileActive(mainWindow, [&] {
            CTolverinBootloaderToolWebmngDlg& page = mainWindow.ScanPage();
            ListDevices(page.Service().Sessions(), ExportDevices());
            auto* list = qobject_cast<QTableView*>(control(&page, 1019));
            QHeaderView* header = list->horizontalHeader();
            const auto mac = [&](int row) { return list->model()->index(row, 0).data().toString(); };

            // Wireless Radio, by channel: 6 before 149 though found after it.
            QVERIFY(click(
                header, QPoint(header->sectionViewportPosition(8) + header->sectionSize(8) / 2, header->height() / 2)));
            QTRY_COMPARE(mac(0), QStringLiteral("02:11:22:00:10:02"));
            QCOMPARE(mac(1), QStringLiteral("02:11:22:00:10:01"));
            QVERIFY(click(list->viewport(), list->visualRect(list->model()->index(1, 3)).center()));
            QVERIFY(keys({QStringLiteral("Return")}));
            QTRY_COMPARE(test.links.started, QStringList{QStringLiteral("xdg-open http://192.168.1.20")});

            QVERIFY(keys({QStringLiteral("ctrl+f")}));
            auto* edit = page.findChild<QLineEdit*>(QStringLiteral("findText"));
            QTRY_COMPARE(QApplication::focusWidget(), edit);
            QVERIFY(type(QStringLiteral("hx-5ac")));
            QTRY_COMPARE(page.findChild<QLabel*>(QStringLiteral("findCount"))->text(), count);
            QCOMPARE(list->model()->rowCount(), 3);
            QAccessibleInterface* found = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(found);
            QCOMPARE(found->text(QAccessible::Name), LoadString(2390, language));
            QCOMPARE(found->text(QAccessible::Value), QStringLiteral("hx-5ac"));
            QVERIFY(keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!edit->isVisible());
            QCOMPARE(list->model()->rowCount(), 8);

            QTabBar* tabs = mainWindow.Tabs()->tabBar();
            QVERIFY(click(tabs, tabs->tabRect(2).center()));
            QTRY_VERIFY(mainWindow.HelpPage().isVisible());
            QWidget* link = control(&mainWindow.HelpPage(), 1016);
            for (int press = 0; press < 8 && QApplication::focusWidget() != link; ++press) {
                QVERIFY(keys({QStringLiteral("Tab")}));
                QTest::qWait(50);
            }
            QCOMPARE(QApplication::focusWidget(), link);
            QVERIFY(keys({QStringLiteral("Return")}));
            QTRY_COMPARE(test.links.started.size(), 2);
            QVERIFY(keys({QStringLiteral("space")}));
            QTRY_COMPARE(test.links.started.size(), 3);
        }));
    }

    // Each octet of Config Network's address fields is announced with the field's label and
    // its place, in the interface's language; a whole address pasted into any octet fills it.
    void addressFields_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("Netmask, box 3 of 4");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("子网掩码，第 3 段（共 4 段）");
    }
    void addressFields()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, name);
        TestContext test(language);
        FakeAdapterSource source;
        CTolverinBootloaderToolDlg mainWindow(source, test.context);
        bool dialogActive = false;
        QVERIFY(whileActive(mainWindow, [&] {
            TemplateDialog& dialog = mainWindow.ScanPage().NetworkDialog();
            dialogActive = whileActive(dialog, [&] {
                auto* field = qobject_cast<IpAddressEdit*>(control(&dialog, 1027));
                QLineEdit* third = field->findChildren<QLineEdit*>().at(2);
                QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(third);
                QVERIFY(announced);
                QCOMPARE(announced->text(QAccessible::Name), name);

                QVERIFY(click(third));
                QTRY_COMPARE(QApplication::focusWidget(), third);
                QGuiApplication::clipboard()->setText(QStringLiteral("255.255.0.0"));
                QVERIFY(keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")}));
                QTRY_COMPARE(field->text(), QStringLiteral("255.255.0.0"));
                QGuiApplication::clipboard()->setText(QStringLiteral("255.255.0.300"));
                QVERIFY(keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+v")}));
                QTest::qWait(100);
                QCOMPARE(field->text(), QStringLiteral("255.255.0.0"));
            });
        }));
        QVERIFY(dialogActive);
    }
};

QTEST_MAIN(XInputTest)
#include "tst_xinput.moc"
