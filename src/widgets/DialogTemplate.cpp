#include "widgets/DialogTemplate.h"

#include "BuildConfig.h"
#include "widgets/IpAddressEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <json/json.h>

namespace {

const Json::Value& templates()
{
    static const Json::Value root = [] {
        Json::Value parsed;
        QFile file(QStringLiteral(":/res/templates.json"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            Json::Reader().parse(bytes.constData(), bytes.constData() + bytes.size(), parsed);
        }
        return parsed;
    }();
    return root;
}

// A text is either the same in both languages or an object with "en" and "zh".
QString localText(const Json::Value& value, UiLanguage language)
{
    const Json::Value& text = value.isObject() ? value[language == UiLanguage::Chinese ? "zh" : "en"] : value;
    QString result = QString::fromStdString(text.asString());
    result.replace(QStringLiteral("{website}"), QString::fromUtf8(kMakerWebsite));
    return result;
}

QRect rectOf(const Json::Value& value)
{
    return QRect(value[0].asInt(), value[1].asInt(), value[2].asInt(), value[3].asInt());
}

bool isLabel(const TemplateControl& control)
{
    return control.kind == QLatin1String("static") && !control.text.isEmpty();
}

bool wantsAccessibleName(const TemplateControl& control)
{
    static const QStringList kinds = {QStringLiteral("edit"), QStringLiteral("combo"), QStringLiteral("listbox"),
                                      QStringLiteral("listview"), QStringLiteral("ipaddress")};
    return kinds.contains(control.kind);
}

// The label a reader would take for the control's caption: the nearest one on its left on
// the same line, else the nearest one just above it.
QString labelBeside(const DialogTemplate& dialog, const TemplateControl& control)
{
    const TemplateControl* best = nullptr;
    int bestDistance = 0;
    for (const TemplateControl& candidate : dialog.controls) {
        if (!isLabel(candidate))
            continue;
        const QRect& r = candidate.rect;
        const bool sameLine = r.top() <= control.rect.bottom() && r.bottom() >= control.rect.top();
        if (sameLine && r.right() <= control.rect.left()) {
            const int distance = control.rect.left() - r.right();
            if (!best || distance < bestDistance)
                best = &candidate, bestDistance = distance;
        }
    }
    if (best)
        return best->text;
    for (const TemplateControl& candidate : dialog.controls) {
        if (!isLabel(candidate))
            continue;
        const QRect& r = candidate.rect;
        const bool overColumn = r.left() <= control.rect.right() && r.right() >= control.rect.left();
        if (overColumn && r.bottom() <= control.rect.top()) {
            const int distance = control.rect.top() - r.bottom();
            if (!best || distance < bestDistance)
                best = &candidate, bestDistance = distance;
        }
    }
    return best ? best->text : QString();
}

QWidget* createControl(const TemplateControl& control, QWidget* parent, const DialogUnits& units, UiLanguage language)
{
    const QString& kind = control.kind;
    if (kind == QLatin1String("static")) {
        auto* label = new QLabel(control.text, parent);
        Qt::Alignment horizontal = control.HasStyle("center")  ? Qt::AlignHCenter
                                   : control.HasStyle("right") ? Qt::AlignRight
                                                               : Qt::AlignLeft;
        label->setAlignment(horizontal | (control.HasStyle("centerimage") ? Qt::AlignVCenter : Qt::AlignTop));
        label->setWordWrap(control.rect.height() >= 16);
        return label;
    }
    if (kind == QLatin1String("edit")) {
        if (control.HasStyle("multiline")) {
            auto* edit = new QPlainTextEdit(parent);
            edit->setReadOnly(control.HasStyle("readonly"));
            // Tab stops every 32 horizontal dialog units, where texts written for such boxes
            // expect them.
            edit->setTabStopDistance(units.ToPixels(QSize(32, 0)).width());
            edit->setLineWrapMode(control.HasStyle("autohscroll") ? QPlainTextEdit::NoWrap
                                                                  : QPlainTextEdit::WidgetWidth);
            // A scroll bar is there exactly when the template asks for it; a line too long for
            // a box without a horizontal one runs past its right edge.
            edit->setVerticalScrollBarPolicy(control.HasStyle("vscroll") ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy(control.HasStyle("hscroll") ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAlwaysOff);
            // Tab leaves the box for the next control, as in every other control of a dialog.
            edit->setTabChangesFocus(true);
            edit->setTextInteractionFlags(edit->isReadOnly() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                             : Qt::TextEditorInteraction);
            return edit;
        }
        auto* edit = new QLineEdit(parent);
        if (control.HasStyle("password"))
            edit->setEchoMode(QLineEdit::Password);
        edit->setReadOnly(control.HasStyle("readonly"));
        return edit;
    }
    if (kind == QLatin1String("button") || kind == QLatin1String("defbutton")) {
        auto* button = new QPushButton(control.text, parent);
        button->setDefault(kind == QLatin1String("defbutton"));
        button->setAutoDefault(false);
        return button;
    }
    if (kind == QLatin1String("check"))
        return new QCheckBox(control.text, parent);
    if (kind == QLatin1String("group"))
        return new QGroupBox(control.text, parent);
    if (kind == QLatin1String("combo"))
        return new QComboBox(parent);
    if (kind == QLatin1String("listbox")) {
        auto* list = new QListWidget(parent);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return list;
    }
    if (kind == QLatin1String("listview")) {
        auto* view = new QTableView(parent);
        view->verticalHeader()->hide();
        // One line of text a row, as in a report list, not the roomier default of a grid.
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->verticalHeader()->setDefaultSectionSize(QFontMetrics(parent->font()).height() + 6);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(control.HasStyle("multiselect") ? QAbstractItemView::ExtendedSelection
                                                               : QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab moves to the next control rather than from cell to cell.
        view->setTabKeyNavigation(false);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        return view;
    }
    if (kind == QLatin1String("tab"))
        return new QTabWidget(parent);
    if (kind == QLatin1String("ipaddress"))
        return new IpAddressEdit(language, parent);
    return new QWidget(parent);
}

// Tab reaches a control exactly when its template gives it a tab stop. A control without one
// can still take the focus by a click, where its kind allows; the parts a control is made of
// lose their own tab stops with it.
void setTabStop(QWidget* widget, bool tabStop)
{
    if (tabStop) {
        widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() | Qt::TabFocus));
        return;
    }
    QList<QWidget*> parts = widget->findChildren<QWidget*>();
    parts.prepend(widget);
    for (QWidget* part : parts)
        part->setFocusPolicy(Qt::FocusPolicy(part->focusPolicy() & ~Qt::TabFocus));
}

} // namespace

DialogTemplate DialogTemplate::Load(int id, UiLanguage language)
{
    DialogTemplate result;
    const Json::Value& source = templates()[std::to_string(id)];
    if (!source.isObject())
        return result;
    const bool chinese = language == UiLanguage::Chinese;
    result.id = id;
    result.size = QSize(source["size"][0].asInt(), source["size"][1].asInt());
    result.pointSize = source["pointSize"].asInt();
    result.caption = localText(source["caption"], language);
    for (const Json::Value& item : source["controls"]) {
        TemplateControl control;
        control.id = item["id"].asInt();
        control.kind = QString::fromStdString(item["kind"].asString());
        control.rect = rectOf(chinese && item.isMember("rectZh") ? item["rectZh"] : item["rect"]);
        control.text = localText(item["text"], language);
        for (const Json::Value& style : item["style"])
            control.styles << QString::fromStdString(style.asString());
        result.controls.push_back(control);
    }
    return result;
}

DialogUnits DialogUnits::ForFont(const QFont& font)
{
    // The average character width is taken over the 52 Latin letters, rounded to the
    // nearest pixel, as template layouts have always been measured.
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    return QRect(QPoint((units.x() * baseX + 2) / 4, (units.y() * baseY + 4) / 8), ToPixels(units.size()));
}

QSize DialogUnits::ToPixels(const QSize& units) const
{
    return QSize((units.width() * baseX + 2) / 4, (units.height() * baseY + 4) / 8);
}

QFont DialogFont(int pointSize)
{
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    return font;
}

TemplateControls BuildTemplate(QWidget* owner, int templateId, UiLanguage language,
                               const QHash<int, ControlFactory>& factories)
{
    const DialogTemplate dialog = DialogTemplate::Load(templateId, language);
    TemplateControls result;
    owner->setFont(DialogFont(dialog.pointSize));
    result.units = DialogUnits::ForFont(owner->font());
    owner->resize(result.units.ToPixels(dialog.size));
    if (!dialog.caption.isEmpty())
        owner->setWindowTitle(dialog.caption);

    int unnumbered = 0;
    for (const TemplateControl& control : dialog.controls) {
        const auto factory = factories.constFind(control.id);
        QWidget* widget = factory != factories.constEnd() ? (*factory)(control, owner)
                                                          : createControl(control, owner, result.units, language);
        QRect geometry = result.units.ToPixels(control.rect);
        // A combo box's template height is that of its opened list; closed it keeps its own.
        if (control.kind == QLatin1String("combo"))
            geometry.setHeight(widget->sizeHint().height());
        // A one-line label whose text this font draws wider than the template allowed
        // keeps its whole text rather than losing its last letters.
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap())
            geometry.setWidth(qMax(geometry.width(), label->sizeHint().width()));
        widget->setGeometry(geometry);
        setTabStop(widget, control.HasStyle("tabstop"));
        widget->setObjectName(control.id == -1 ? QStringLiteral("static%1").arg(unnumbered++)
                                               : QStringLiteral("ctl%1").arg(control.id));
        if (wantsAccessibleName(control))
            widget->setAccessibleName(labelBeside(dialog, control));
        if (auto* address = qobject_cast<IpAddressEdit*>(widget))
            address->SetLabel(widget->accessibleName());
        if (control.kind == QLatin1String("group"))
            widget->lower();
        if (control.id != -1)
            result.byId.insert(control.id, widget);
    }
    return result;
}
