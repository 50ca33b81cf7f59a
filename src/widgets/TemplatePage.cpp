/*
 * Builds the page outside the constructor, so the virtual calls in Create reach a derived class's
 * overrides.
 */
#include "widgets/TemplatePage.h"

#include <QKeyEvent>

TemplatePage::TemplatePage(int templateId, UiLanguage language)
    : language(language)
    , templateId(templateId)
{
}

bool TemplatePage::Create(QWidget* parent)
{
    setParent(parent);
    hide();
    controls = BuildTemplate(this, templateId, language, ControlFactories());
    return OnInitDialog();
}

void TemplatePage::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // An ignored key would go on to the parent, where a QDialog acts on it.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
