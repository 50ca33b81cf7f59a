#pragma once
#include "widgets/AppContext.h"
#include "widgets/TemplatePage.h"

class CHyperLink;
class QLabel;
class QPlainTextEdit;

// The "Help" page (template 134): the usage notes, the link to the maker's web site and the
// version of this build. Nothing on it changes after initialisation but the link's colours.
class CTolverinBootloaderToolHelpDlg : public TemplatePage {
    Q_OBJECT
public:
    explicit CTolverinBootloaderToolHelpDlg(const AppContext& context);

protected:
    bool OnInitDialog() override;
    QHash<int, ControlFactory> ControlFactories() const override;

private:
    void ShowVersion();

    LinkLauncher& links;
    MessageBoxes& messages;
    CHyperLink* siteLink = nullptr;
    QPlainTextEdit* helpText = nullptr;
    QLabel* versionLabel = nullptr;
};
