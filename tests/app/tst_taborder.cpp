// Where the Tab key goes, in each window as the user meets it: the main window with each of its
// pages and both configuration dialogs, in both languages. Tab must visit exactly the
// controls whose template gives them a tab stop, in template order, and come round again.
#include "FakeAdapterSource.h"

#include "app/CTolverinBootloaderToolDlg.h"
#include "config/CTolverinBootloaderToolWebRfDlg.h"
#include "config/CTolverinBootloaderToolWebsetDlg.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// The number of the template control that holds the keyboard focus: the focus may sit in a
// part of a control, such as one octet of an address field.
int focusedControl()
{
    static const QRegularExpression controlName(QStringLiteral("^ctl(\\d+)$"));
    for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (const QRegularExpressionMatch match = controlName.match(widget->objectName()); match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// The control focused first, then the one focused after each of `steps` presses of Tab (or
// Shift+Tab).
QList<int> walk(qsizetype steps, bool forward)
{
    QList<int> visited{focusedControl()};
    for (qsizetype i = 0; i < steps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        visited << focusedControl();
    }
    return visited;
}

// What a window that has just come up must show: the focus on the chain's first control, Tab
// round the chain back to it, Shift+Tab round it the other way.
void checkChain(const QList<int>& chain)
{
    QList<int> forward = chain;
    forward << chain.first();
    QCOMPARE(walk(chain.size(), true), forward);
    QList<int> backward = forward;
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(walk(chain.size(), false), backward);
}

enum class Window { ScanPage, RecoveryPage, HelpPage, ConfigNetwork, ConfigNetworkAllEnabled, ConfigWireless };

} // namespace

Q_DECLARE_METATYPE(Window)

class TabOrderTest : public QObject {
    Q_OBJECT
private slots:
    void chain_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<Window>("window");
        QTest::addColumn<QList<int>>("chain");
        for (const auto& [language, name] :
             {std::pair{UiLanguage::English, "English"}, {UiLanguage::Chinese, "Chinese"}}) {
            const auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s, %s", what, name); };
            // The tab control 1000 and the labels have no tab stop.
            row("102 with 140 Scan Device")
                << language << Window::ScanPage << QList<int>{1002, 1037, 1050, 1021, 1019, 1022, 1051};
            row("102 with 130 Recovery Mode") << language << Window::RecoveryPage << QList<int>{1002, 1007, 1010, 1012};
            // The link 1016 is reached by Tab, as a browser's link is.
            row("102 with 134 Help") << language << Window::HelpPage << QList<int>{1002, 1016, 1018};
            // "Enable" and the server edit are greyed out until "Set" and "Enable" are ticked.
            row("142 Config Network as it opens")
                << language << Window::ConfigNetwork << QList<int>{1026, 1027, 1028, 1029, 1048, 1, 2};
            row("142 Config Network, all enabled") << language << Window::ConfigNetworkAllEnabled
                                                   << QList<int>{1026, 1027, 1028, 1029, 1044, 1038, 1048, 1, 2};
            row("149 Config Wireless") << language << Window::ConfigWireless << QList<int>{1041, 1042, 1043, 1, 2};
        }
    }

    void chain()
    {
        QFETCH(UiLanguage, language);
        QFETCH(Window, window);
        QFETCH(QList<int>, chain);
        TestContext test(language);

        if (window == Window::ScanPage || window == Window::RecoveryPage || window == Window::HelpPage) {
            FakeAdapterSource source;
            source.records = {WiredAdapter("eth0", "e1000e", {"10.0.0.1"})};
            CTolverinBootloaderToolDlg mainWindow(source, test.context);
            QVERIFY(mainWindow.Initialise());
            mainWindow.Tabs()->setCurrentIndex(int(window) - int(Window::ScanPage));
            mainWindow.show();
            QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
            checkChain(chain);
            return;
        }

        MessageRecorder messages;
        CTolverinBootloaderToolWebsetDlg network(language, messages);
        CTolverinBootloaderToolWebRfDlg wireless(language);
        TemplateDialog& dialog = window == Window::ConfigWireless ? static_cast<TemplateDialog&>(wireless) : network;
        bool active = false;
        QTimer::singleShot(0, &dialog, [&] {
            active = QTest::qWaitForWindowActive(&dialog);
            if (active) {
                if (window == Window::ConfigNetworkAllEnabled) {
                    dialog.GetDlgItem<QCheckBox>(1048)->click();
                    dialog.GetDlgItem<QCheckBox>(1044)->click();
                }
                checkChain(chain);
            }
            dialog.reject();
        });
        dialog.DoModal();
        QVERIFY(active);
    }
};

QTEST_MAIN(TabOrderTest)
#include "tst_taborder.moc"
