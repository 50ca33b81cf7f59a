// Both configuration dialogs run through DoModal as the Scan Device page runs them; each test
// works the controls once the dialog is up and ends it with OK, Enter or Cancel.
#include "TestSupport.h"
#include "config/CTolverinBootloaderToolWebRfDlg.h"
#include "config/CTolverinBootloaderToolWebsetDlg.h"
#include "platform/StringTable.h"
#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// DoModal with `step` run once the dialog is up. A dialog that `step` leaves open (a failed
// check returns early) is cancelled, so no test can hang on it.
int runModal(TemplateDialog& dialog, const std::function<void()>& step)
{
    // A zero timer queued before DoModal fires only when the dialog's own event loop runs, which
    // is how code gets in while DoModal blocks. Capturing by reference holds because runModal does
    // not return until that loop ends. A failed QCOMPARE or QVERIFY in the step returns from the
    // step alone; the test function carries on with its later checks.
    QTimer::singleShot(0, &dialog, [&] {
        step();
        if (dialog.isVisible())
            dialog.reject();
    });
    // The result is the code the dialog ended with. A cancel made by the timer above reads as
    // Rejected, just like a press of Cancel.
    return dialog.DoModal();
}

// Id 1 is OK and id 2 is Cancel in both dialogs. The click is handled before this returns, so the
// caller can look at the dialog's state on the next line. A disabled button ignores it.
void clickButton(TemplateDialog& dialog, int id)
{
    dialog.GetDlgItem<QPushButton>(id)->click();
}

// Keeps the order of the list, so one comparison covers the texts, their count and their
// positions.
QStringList entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The match is exact: in 1042 the text "40" finds the entry at index 3 and not "20/40" at index 2.
// An unknown text gives -1, which clears the selection and returns false, so callers wrap this in
// QVERIFY to stop before they press OK.
bool choose(TemplateDialog& dialog, int id, const QString& text)
{
    auto* combo = dialog.GetDlgItem<QComboBox>(id);
    const int index = combo->findText(text);
    combo->setCurrentIndex(index);
    return index >= 0;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data, once per row. Each test builds its own dialog, so no text confirmed in one reaches
// another.
class TestConfigDialogs : public QObject {
    Q_OBJECT
private slots:
    // OK with nothing touched must still give a complete text, built from the values the controls
    // start with.
    void networkStartsFromDefaults()
    {
        MessageRecorder messages;
        CTolverinBootloaderToolWebsetDlg dialog(UiLanguage::English, messages);
        const int result = runModal(dialog, [&] {
            QCOMPARE(dialog.GetDlgItem<IpAddressEdit>(1026)->text(), QStringLiteral("192.168.255.10"));
            QCOMPARE(dialog.GetDlgItem<IpAddressEdit>(1027)->text(), QStringLiteral("255.255.255.0"));
            QCOMPARE(dialog.GetDlgItem<IpAddressEdit>(1028)->text(), QStringLiteral("0.0.0.0"));
            QCOMPARE(dialog.GetDlgItem<IpAddressEdit>(1029)->text(), QStringLiteral("0.0.0.0"));
            // With 1048 unticked, 1044 starts greyed, and with 1044 unticked so does the edit
            // 1038.
            QVERIFY(!dialog.GetDlgItem<QCheckBox>(1048)->isChecked());
            QVERIFY(!dialog.GetDlgItem<QCheckBox>(1044)->isEnabled());
            QVERIFY(!dialog.GetDlgItem<QLineEdit>(1038)->isEnabled());
            // Enter anywhere is the default button, OK.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
        });
        // If Enter had not pressed OK, runModal would have cancelled the dialog and this would
        // read Rejected.
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.GetConfig(), ReadTestData(QStringLiteral("config-network-defaults.json")));
    }

    // "Enable" follows "Set"; the server edit follows the tick of "Enable", even while
    // "Enable" is greyed out.
    void networkEnablingRule()
    {
        MessageRecorder messages;
        CTolverinBootloaderToolWebsetDlg dialog(UiLanguage::English, messages);
        runModal(dialog, [&] {
            auto* set = dialog.GetDlgItem<QCheckBox>(1048);
            auto* enable = dialog.GetDlgItem<QCheckBox>(1044);
            auto* server = dialog.GetDlgItem<QLineEdit>(1038);
            // Ticking "Set" frees "Enable" but not yet the edit, because "Enable" itself is still
            // unticked.
            set->click();
            QVERIFY(enable->isEnabled());
            QVERIFY(!server->isEnabled());
            enable->click();
            QVERIFY(server->isEnabled());
            // Unticking "Set" greys "Enable" without clearing its tick, and the tick is what keeps
            // the edit open.
            set->click();
            QVERIFY(!enable->isEnabled());
            QVERIFY(enable->isChecked());
            QVERIFY(server->isEnabled());
            // Typed while "Set" is off, so this address must leave no trace in the text.
            server->setText(QStringLiteral("192.168.255.2"));
            clickButton(dialog, 1);
        });
        // The same file as for an untouched dialog: with "Set" unticked, neither the tick of
        // "Enable" nor the server address alters the result.
        QCOMPARE(dialog.GetConfig(), ReadTestData(QStringLiteral("config-network-defaults.json")));
    }

    // Changes the controls that start blank or unticked; 1026 and 1027 keep their defaults, which
    // the expected file has to contain as well.
    void networkEveryMember()
    {
        MessageRecorder messages;
        CTolverinBootloaderToolWebsetDlg dialog(UiLanguage::English, messages);
        runModal(dialog, [&] {
            dialog.GetDlgItem<IpAddressEdit>(1028)->setText(QStringLiteral("192.168.255.1"));
            dialog.GetDlgItem<IpAddressEdit>(1029)->setText(QStringLiteral("192.168.255.1"));
            // This click must come before the one on 1044, which is disabled until 1048 is ticked
            // and would ignore it.
            dialog.GetDlgItem<QCheckBox>(1048)->click();
            dialog.GetDlgItem<QCheckBox>(1044)->click();
            dialog.GetDlgItem<QLineEdit>(1038)->setText(QStringLiteral("192.168.255.2"));
            clickButton(dialog, 1);
        });
        QCOMPARE(dialog.GetConfig(), ReadTestData(QStringLiteral("config-network-full.json")));
    }

    // The text of an OK outlives Cancel and re-opening; the controls do not.
    void networkReopenAndCancel()
    {
        MessageRecorder messages;
        CTolverinBootloaderToolWebsetDlg dialog(UiLanguage::English, messages);
        runModal(dialog, [&] {
            dialog.GetDlgItem<IpAddressEdit>(1028)->setText(QStringLiteral("10.1.1.1"));
            dialog.GetDlgItem<QCheckBox>(1048)->click();
            clickButton(dialog, 1);
        });
        const QString confirmed = dialog.GetConfig();
        // Shows that the kept text differs from the defaults. Without this, the last comparison
        // could pass on a dialog that had simply fallen back to them.
        QVERIFY(confirmed.contains(QStringLiteral("\"gateway\" : \"10.1.1.1\"")));

        const int result = runModal(dialog, [&] {
            QCOMPARE(dialog.GetDlgItem<IpAddressEdit>(1028)->text(), QStringLiteral("0.0.0.0"));
            QVERIFY(!dialog.GetDlgItem<QCheckBox>(1048)->isChecked());
            dialog.GetDlgItem<IpAddressEdit>(1026)->setText(QStringLiteral("10.9.9.9"));
            clickButton(dialog, 2);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.GetConfig(), confirmed);
    }

    // OK for several devices asks first whether they are all to get the one address; No
    // keeps the dialog open with what was typed and the text of the last OK.
    void networkAsksBeforeOneAddressGoesToSeveral_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question"); // empty: none is asked
        const QString english = QStringLiteral(
            "Give all 3 selected devices the IP address 10.0.0.7? Devices that share an address conflict.");
        // The answer is set to No here on purpose: if a question did come up for one device, the
        // dialog would stay open and the row would fail.
        QTest::newRow("one device: no question") << UiLanguage::English << 1 << false << QString();
        QTest::newRow("three devices, No") << UiLanguage::English << 3 << false << english;
        QTest::newRow("three devices, Yes") << UiLanguage::English << 3 << true << english;
        QTest::newRow("Chinese, No")
            << UiLanguage::Chinese << 2 << false
            << QStringLiteral("要将选中的全部 2 台设备都设为IP地址 10.0.0.7 吗？使用同一地址的设备会发生地址冲突。");
    }
    void networkAsksBeforeOneAddressGoesToSeveral()
    {
        QFETCH(UiLanguage, language);
        QFETCH(int, devices);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        MessageRecorder messages;
        // The question comes up inside the click on OK, so the answer has to be in place before
        // the dialog runs.
        messages.answer = yes;
        CTolverinBootloaderToolWebsetDlg dialog(language, messages);
        dialog.deviceCount = devices;
        // Both values are taken inside the step, because runModal cancels a dialog left open and
        // afterwards it would be hidden in every row.
        bool openAfterOk = false;
        QString gatewayAfterOk;
        const int result = runModal(dialog, [&] {
            dialog.GetDlgItem<IpAddressEdit>(1026)->setText(QStringLiteral("10.0.0.7"));
            dialog.GetDlgItem<IpAddressEdit>(1028)->setText(QStringLiteral("10.0.0.1"));
            clickButton(dialog, 1);
            openAfterOk = dialog.isVisible();
            gatewayAfterOk = dialog.GetDlgItem<IpAddressEdit>(1028)->text();
        });
        // The dialog should close on OK if there was nothing to ask or the answer was Yes. One
        // device gives true, three with No false, three with Yes true.
        const bool ends = question.isEmpty() || yes;
        QCOMPARE(messages.questions, question.isEmpty() ? QStringList() : QStringList{question});
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(openAfterOk, !ends);
        // In the No rows, Rejected comes from the cancel in runModal, not from the answer to the
        // question.
        QCOMPARE(result, ends ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (!ends)
            QCOMPARE(gatewayAfterOk, QStringLiteral("10.0.0.1"));
        // After a No the typed address stays in the control but must not have reached the text.
        QCOMPARE(dialog.GetConfig().contains(QStringLiteral("\"ip\" : \"10.0.0.7\"")), ends);
    }

    void wirelessEntries_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("unchanged");
        QTest::addColumn<QString>("byDefault");
        // The space in front is part of the entry's text, and the comparison is exact.
        QTest::newRow("English") << UiLanguage::English << QStringLiteral(" (Don't Modify)")
                                 << QStringLiteral("Default");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral(" （不修改）") << QStringLiteral("默认");
    }
    void wirelessEntries()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, unchanged);
        QFETCH(QString, byDefault);
        CTolverinBootloaderToolWebRfDlg dialog(language);
        runModal(dialog, [&] {
            // Builds the expected list: the "don't modify" entry, then 1, 3, 6, 9, 12 and 15 dBm
            // and single steps up to 27 dBm, 19 entries in all.
            QStringList power{unchanged};
            for (const char* dbm : {"1", "3", "6", "9", "12", "15", "16", "17", "18", "19", "20", "21", "22", "23",
                                    "24", "25", "26", "27"})
                power << QString::fromLatin1(dbm) + QStringLiteral(" dBm");
            QCOMPARE(entries(dialog.GetDlgItem<QComboBox>(1041)), power);
            QCOMPARE(entries(dialog.GetDlgItem<QComboBox>(1042)),
                     QStringList({unchanged, QStringLiteral("20"), QStringLiteral("20/40"), QStringLiteral("40")}));
            QCOMPARE(entries(dialog.GetDlgItem<QComboBox>(1043)),
                     QStringList({unchanged, byDefault, QStringLiteral("3000 m"), QStringLiteral("5000 m"),
                                  QStringLiteral("10000 m")}));
            // Index 0 is the "don't modify" entry in all three lists, so an OK straight away asks
            // for no change.
            for (int id : {1041, 1042, 1043})
                QCOMPARE(dialog.GetDlgItem<QComboBox>(id)->currentIndex(), 0);
            clickButton(dialog, 1);
        });
        // Both languages are held to one file, so the wording shown in the lists must not leak
        // into the text.
        QCOMPARE(dialog.GetConfig(), ReadTestData(QStringLiteral("config-wireless-unchanged.json")));
    }

    void wirelessChosen()
    {
        CTolverinBootloaderToolWebRfDlg dialog(UiLanguage::English);
        const int result = runModal(dialog, [&] {
            // A missing entry ends the step here, before OK; the dialog is then cancelled and the
            // result check fails too.
            QVERIFY(choose(dialog, 1041, QStringLiteral("20 dBm")));
            QVERIFY(choose(dialog, 1042, QStringLiteral("20/40")));
            QVERIFY(choose(dialog, 1043, QStringLiteral("3000 m")));
            clickButton(dialog, 1);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.GetConfig(), ReadTestData(QStringLiteral("config-wireless-chosen.json")));
    }

    // The device gets the same distance word whatever language the entry was shown in.
    void wirelessDefaultDistance_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("English") << UiLanguage::English;
        QTest::newRow("Chinese") << UiLanguage::Chinese;
    }
    void wirelessDefaultDistance()
    {
        QFETCH(UiLanguage, language);
        CTolverinBootloaderToolWebRfDlg dialog(language);
        runModal(dialog, [&] {
            // Looks the entry up by the string table's text for this language, so the list has to
            // show exactly that string.
            QVERIFY(choose(dialog, 1043, LoadString(2151, language)));
            clickButton(dialog, 1);
        });
        // The comma and line break belong to the check: another member follows the distance. On
        // failure the whole text is printed.
        QVERIFY2(dialog.GetConfig().contains(QStringLiteral("\"distance\" : \"Default\",\n")),
                 qPrintable(dialog.GetConfig()));
    }

    void wirelessReopenAndCancel()
    {
        CTolverinBootloaderToolWebRfDlg dialog(UiLanguage::English);
        runModal(dialog, [&] {
            QVERIFY(choose(dialog, 1041, QStringLiteral("27 dBm")));
            clickButton(dialog, 1);
        });
        const QString confirmed = dialog.GetConfig();
        // The entry "27 dBm" is written as "27", without its unit, and no comma follows it.
        QVERIFY(confirmed.contains(QStringLiteral("\"txpower\" : \"27\"\n")));

        const int result = runModal(dialog, [&] {
            // As in the network dialog, the second run starts from the first entries and not from
            // the 27 dBm confirmed before.
            for (int id : {1041, 1042, 1043})
                QCOMPARE(dialog.GetDlgItem<QComboBox>(id)->currentIndex(), 0);
            QVERIFY(choose(dialog, 1042, QStringLiteral("40")));
            clickButton(dialog, 2);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.GetConfig(), confirmed);
    }
};

// Supplies main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestConfigDialogs)
#include "tst_configdialogs.moc"
