/*
 * Fills the help page with its notes, link and version. ControlFactories makes control 1016 a
 * CHyperLink, and OnInitDialog relies on that when it fetches the control by that type.
 */
#include "help/CTolverinBootloaderToolHelpDlg.h"

#include "BuildConfig.h"
#include "help/CHyperLink.h"
#include "platform/StringTable.h"

#include <QLabel>
#include <QPlainTextEdit>

CTolverinBootloaderToolHelpDlg::CTolverinBootloaderToolHelpDlg(const AppContext& context)
    : TemplatePage(134, context.language)
    , links(context.links)
    , messages(context.messages)
{
}

QHash<int, ControlFactory> CTolverinBootloaderToolHelpDlg::ControlFactories() const
{
    // The factory captures the page and uses its launcher and message boxes when called, so it
    // must not outlive the page.
    const ControlFactory makeLink = [this](const TemplateControl& control, QWidget* parent) -> QWidget* {
        auto* link = new CHyperLink(links, messages, parent);
        link->setText(control.text);
        // The alignment also decides which edge stays put when the link shrinks to its text.
        // "center" wins over "right" if a control has both.
        const Qt::Alignment horizontal = control.HasStyle("center")  ? Qt::AlignHCenter
                                         : control.HasStyle("right") ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
        link->setAlignment(horizontal | (control.HasStyle("centerimage") ? Qt::AlignVCenter : Qt::AlignTop));
        return link;
    };
    return {{1016, makeLink}};
}

bool CTolverinBootloaderToolHelpDlg::OnInitDialog()
{
    siteLink = GetDlgItem<CHyperLink>(1016);
    helpText = GetDlgItem<QPlainTextEdit>(1018);
    versionLabel = GetDlgItem<QLabel>(1052);

    const QString address = QString::fromUtf8(kMakerWebsite);
    siteLink->PreSubclassWindow();
    // Replaces the target and the tooltip only; the visible text remains the template's.
    siteLink->SetLinkUrl(address);

    QString notes = LoadString(2200, language);
    // The five strings are joined with nothing between them, so any line break has to be in the
    // strings themselves.
    for (int id = 2201; id <= 2204; ++id)
        notes += LoadString(id, language);
    helpText->setPlainText(notes);

    ShowVersion();
    return true;
}

// The build defines one version, the product's; there is no resource to read it from that
// could be missing.
void CTolverinBootloaderToolHelpDlg::ShowVersion()
{
    // The loaded string is a printf format and must take four conversions, in the order major,
    // minor, patch, tweak.
    versionLabel->setText(QString::asprintf(LoadString(2205, language).toUtf8().constData(), kVersionMajor,
                                            kVersionMinor, kVersionPatch, kVersionTweak));
}
