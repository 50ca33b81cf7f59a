#pragma once
#include "platform/StringTable.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

// One control of a dialog template, positions and sizes in dialog units.
struct TemplateControl {
    int id = -1;
    QString kind; // static, edit, button, defbutton, check, group, combo, listbox, listview, tab, ipaddress
    QRect rect;
    QString text;
    QStringList styles;
    bool HasStyle(const char* style) const { return styles.contains(QLatin1String(style)); }
};

// A numbered dialog layout from res/templates.json, in one language.
struct DialogTemplate {
    int id = 0;
    QSize size; // dialog units
    int pointSize = 8;
    QString caption;
    std::vector<TemplateControl> controls;

    // An unknown number gives a template with id 0 and no controls.
    static DialogTemplate Load(int id, UiLanguage language);
};

// Dialog units to pixels for one font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its character height.
struct DialogUnits {
    int baseX = 0;
    int baseY = 0;
    static DialogUnits ForFont(const QFont& font);
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;
    bool operator==(const DialogUnits&) const = default;
};

// The system UI font at a template's point size.
QFont DialogFont(int pointSize);

// Makes a control of a given number as some other widget (the hyperlink, say).
using ControlFactory = std::function<QWidget*(const TemplateControl&, QWidget* parent)>;

// The controls a template created inside one widget, found by number.
class TemplateControls {
public:
    QWidget* Item(int id) const { return byId.value(id); }
    template <class T> T* Item(int id) const { return qobject_cast<T*>(Item(id)); }
    const DialogUnits& Units() const { return units; }

private:
    friend TemplateControls BuildTemplate(QWidget*, int, UiLanguage, const QHash<int, ControlFactory>&);
    QHash<int, QWidget*> byId;
    DialogUnits units;
};

// Sets the owner's font and size from template `templateId` in `language` and creates its controls
// as children, in template order, which is the tab order; Tab visits only the controls
// whose template style holds "tabstop". Every control is named "ctl<id>"
// (unnumbered ones "static<i>"); an edit, list or combo box gets the text of the label
// beside it as its accessible name.
TemplateControls BuildTemplate(QWidget* owner, int templateId, UiLanguage language,
                               const QHash<int, ControlFactory>& factories = {});
