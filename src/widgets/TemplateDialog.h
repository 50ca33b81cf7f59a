#pragma once
#include "widgets/DialogTemplate.h"

#include <QDialog>

// A dialog window laid out by a numbered template, at the template's fixed size. Each
// DoModal builds the controls afresh and runs OnInitDialog before the dialog is shown;
// control 1 is OK and control 2 Cancel.
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(int templateId, UiLanguage language, QWidget* parent = nullptr);

    // QDialog::Accepted when the dialog ended with OK.
    int DoModal();

    QWidget* GetDlgItem(int id) const { return controls.Item(id); }
    template <class T> T* GetDlgItem(int id) const { return controls.Item<T>(id); }

    // Enter and Esc reach these through QDialog; a window that must not close on them
    // overrides them empty.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // Builds the controls without showing the window; DoModal calls it, and so does a
    // window that is not run modally.
    void CreateControls();
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { done(QDialog::Accepted); }
    virtual void OnCancel() { done(QDialog::Rejected); }

    // The language of the template and of every text the dialog shows.
    const UiLanguage language;

private:
    int templateId;
    TemplateControls controls;
};
