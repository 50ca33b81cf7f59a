/*
 * Checks dialogs built from numbered templates: the conversion of dialog units to pixels, the
 * texts and rectangles of each language, and the widgets that come out. Some tests load a template
 * as plain data and search its controls by number; others build it into a bare widget and ask the
 * result for a control by the same kind of number. The expected texts and rectangles repeat the
 * templates' own, so changing one of those controls means changing its row or check here. The last
 * test puts a page under a parent and follows key presses through it.
 */
#include "widgets/DialogTemplate.h"
#include "widgets/TemplatePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

class DialogTemplateTest : public QObject {
    Q_OBJECT
private slots:
    void dialogUnitsToPixels_data();
    void dialogUnitsToPixels();
    void controlsFoundByNumber();
    void chineseTexts();
    void chinesePositions_data();
    void chinesePositions();
    void accessibleNamesFromLabels_data();
    void accessibleNamesFromLabels();
    void pageSwallowsEnterAndEsc();
};

void DialogTemplateTest::dialogUnitsToPixels_data()
{
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    // A quarter of the average character width across, an eighth of the height down,
    // rounded to the nearest pixel.
    QTest::newRow("start button, 6x13") << 6 << 13 << QRect(309, 174, 50, 24) << QRect(464, 283, 75, 39);
    // Across, 7 * 7 / 4 = 12.25 gives 12, while in the row above 309 * 6 / 4 = 463.5 goes up to
    // 464. The width is scaled by itself, 419 * 7 / 4 = 733.25 to 733; rounding the right edge,
    // 745.5, and subtracting 12 would give 734.
    QTest::newRow("tab control, 7x16") << 7 << 16 << QRect(7, 28, 419, 209) << QRect(12, 56, 733, 418);
    QTest::newRow("origin") << 5 << 11 << QRect(0, 0, 1, 1) << QRect(0, 0, 1, 1);
}

void DialogTemplateTest::dialogUnitsToPixels()
{
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE((DialogUnits{baseX, baseY}.ToPixels(units)), pixels);
}

void DialogTemplateTest::controlsFoundByNumber()
{
    QWidget page;
    const TemplateControls controls = BuildTemplate(&page, 130, UiLanguage::English);
    auto* start = controls.Item<QPushButton>(1010);
    QVERIFY(start);
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QCOMPARE(start->objectName(), QStringLiteral("ctl1010"));
    // Compared through the built template's own units, as the pixels depend on the font the
    // machine provides; the check against DialogFont(8) below ties those units down.
    QCOMPARE(start->geometry(), controls.Units().ToPixels(QRect(309, 174, 50, 24)));
    QCOMPARE(page.font().pointSize(), 8);
    QCOMPARE(page.size(), controls.Units().ToPixels(QSize(386, 212)));
    QCOMPARE(controls.Units(), DialogUnits::ForFont(DialogFont(8)));
    auto* password = controls.Item<QLineEdit>(1012);
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(!controls.Item(4242));
}

void DialogTemplateTest::chineseTexts()
{
    QCOMPARE(DialogTemplate::Load(142, UiLanguage::English).caption, QStringLiteral("Config Network"));
    QCOMPARE(DialogTemplate::Load(142, UiLanguage::Chinese).caption, QStringLiteral("配置网络"));
    const DialogTemplate chinese = DialogTemplate::Load(142, UiLanguage::Chinese);
    QCOMPARE(chinese.controls.size(), DialogTemplate::Load(142, UiLanguage::English).controls.size());
    const auto enable = std::find_if(chinese.controls.begin(), chinese.controls.end(),
                                     [](const TemplateControl& c) { return c.id == 1044; });
    QVERIFY(enable != chinese.controls.end());
    QCOMPARE(enable->text, QStringLiteral("开启"));
    // An unknown template number gives a template with id 0.
    QCOMPARE(DialogTemplate::Load(999, UiLanguage::English).id, 0);
}

void DialogTemplateTest::chinesePositions_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("controlId");
    QTest::addColumn<QRect>("english");
    QTest::addColumn<QRect>("chinese");
    QTest::newRow("102 adapter combo, moved left and down")
        << 102 << 1002 << QRect(78, 6, 291, 30) << QRect(44, 8, 291, 30);
    QTest::newRow("142 check box, narrower") << 142 << 1044 << QRect(67, 134, 37, 10) << QRect(67, 134, 32, 10);
    QTest::newRow("142 edit, the same") << 142 << 1038 << QRect(100, 132, 126, 14) << QRect(100, 132, 126, 14);
    QTest::newRow("149 combo, moved left") << 149 << 1041 << QRect(96, 30, 108, 30) << QRect(84, 30, 108, 30);
}

void DialogTemplateTest::chinesePositions()
{
    QFETCH(int, templateId);
    QFETCH(int, controlId);
    QFETCH(QRect, english);
    QFETCH(QRect, chinese);
    const auto rectOf = [&](UiLanguage language) {
        // Kept in a local because the iterator found below points into its controls.
        const DialogTemplate loaded = DialogTemplate::Load(templateId, language);
        const auto control = std::find_if(loaded.controls.begin(), loaded.controls.end(),
                                          [&](const TemplateControl& c) { return c.id == controlId; });
        // A missing control gives a null rectangle, which matches no row, so the comparison fails
        // instead of reading past the end.
        return control == loaded.controls.end() ? QRect() : control->rect;
    };
    QCOMPARE(rectOf(UiLanguage::English), english);
    QCOMPARE(rectOf(UiLanguage::Chinese), chinese);
}

void DialogTemplateTest::accessibleNamesFromLabels_data()
{
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("controlId");
    QTest::addColumn<QString>("name");
    QTest::newRow("label on the left") << 140 << 1050 << QStringLiteral("Password:");
    QTest::newRow("label above") << 140 << 1019 << QStringLiteral("Devices found:");
    // The name is the label's text with its colon, here a full-width one, and the comparison is
    // exact.
    QTest::newRow("nearest of two on the left") << 142 << 1027 << QStringLiteral("Netmask：");
    QTest::newRow("combo") << 149 << 1042 << QStringLiteral("Channel Bandwidth:");
}

void DialogTemplateTest::accessibleNamesFromLabels()
{
    QFETCH(int, templateId);
    QFETCH(int, controlId);
    QFETCH(QString, name);
    QWidget owner;
    const TemplateControls controls = BuildTemplate(&owner, templateId, UiLanguage::English);
    // QVERIFY leaves the slot on a null control, so the next line can dereference it.
    QVERIFY(controls.Item(controlId));
    QCOMPARE(controls.Item(controlId)->accessibleName(), name);
}

class ProbePage : public TemplatePage {
public:
    ProbePage()
        : TemplatePage(130, UiLanguage::English)
    {
    }
};

void DialogTemplateTest::pageSwallowsEnterAndEsc()
{
    // A parent that would act on the keys if the page let them through.
    class Parent : public QWidget {
    public:
        int keys = 0;

    protected:
        // The event stays accepted, so a key press that gets this far is counted once.
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } parent;
    // Declared after the parent so that it is destroyed first: a QWidget deletes the children it
    // still has, and this page is on the stack.
    ProbePage page;
    QVERIFY(page.Create(&parent));
    page.show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(page.GetDlgItem(1012), key);
    QCOMPARE(parent.keys, 0);
    // F5 takes the same way from the edit up to the parent and does arrive, so the zero above
    // comes from the page and not from a broken path.
    QTest::keyClick(page.GetDlgItem(1012), Qt::Key_F5);
    QCOMPARE(parent.keys, 1);
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(DialogTemplateTest)
#include "tst_dialogtemplate.moc"
