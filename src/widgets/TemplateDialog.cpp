/*
 * Builds a dialog from its template and routes the OK and Cancel buttons to the virtual handlers.
 */
#include "widgets/TemplateDialog.h"

#include <QAbstractButton>

TemplateDialog::TemplateDialog(int templateId, UiLanguage language, QWidget* parent)
    : QDialog(parent)
    , language(language)
    , templateId(templateId)
{
}

void TemplateDialog::CreateControls()
{
    // Without this, a second DoModal would stack new controls on the old ones. Pointers from an
    // earlier GetDlgItem dangle afterwards.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    controls = BuildTemplate(this, templateId, language);
    setFixedSize(size());
    if (auto* ok = controls.Item<QAbstractButton>(1))
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    if (auto* cancel = controls.Item<QAbstractButton>(2))
        connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

int TemplateDialog::DoModal()
{
    CreateControls();
    OnInitDialog();
    return exec();
}
