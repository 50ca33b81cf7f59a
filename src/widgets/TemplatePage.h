#pragma once
#include "widgets/DialogTemplate.h"

#include <QWidget>

// A tab page laid out by a numbered template. The object exists with its owner; its window
// and controls come into being with Create, which then runs OnInitDialog once. Enter and
// Esc pressed anywhere on a page do nothing.
class TemplatePage : public QWidget {
    Q_OBJECT
public:
    TemplatePage(int templateId, UiLanguage language);

    // Builds the controls as a hidden child of `parent`, then OnInitDialog.
    bool Create(QWidget* parent);

    QWidget* GetDlgItem(int id) const { return controls.Item(id); }
    template <class T> T* GetDlgItem(int id) const { return controls.Item<T>(id); }
    // The page font's dialog units, for sizes the template does not hold.
    const DialogUnits& Units() const { return controls.Units(); }

protected:
    virtual bool OnInitDialog() { return true; }
    // The language of the template and of every text the page shows.
    const UiLanguage language;
    // Controls of the template that the page makes as widgets of its own.
    virtual QHash<int, ControlFactory> ControlFactories() const { return {}; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    int templateId;
    TemplateControls controls;
};
