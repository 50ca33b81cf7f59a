#include "app/CTolverinBootloaderToolDlg.h"

#include "platform/UserSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QSignalBlocker>
#include <QTabWidget>

CTolverinBootloaderToolDlg::CTolverinBootloaderToolDlg(AdapterSource& adapterSource, const AppContext& context)
    : TemplateDialog(102, context.language)
    , adapterSource(adapterSource)
    , messages(context.messages)
    , adapters(context.diagnostics)
    , appIcon(QStringLiteral(":/res/app-icon.png"))
    , scanPage(context)
    , recoveryPage(context)
    , helpPage(context)
{
    // A fixed-size window with a caption, a system menu and a close box, but no minimise or
    // maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

bool CTolverinBootloaderToolDlg::Initialise()
{
    CreateControls();
    return OnInitDialog();
}

bool CTolverinBootloaderToolDlg::OnInitDialog()
{
    pageTabs = GetDlgItem<QTabWidget>(1000);
    adapterCombo = GetDlgItem<QComboBox>(1002);
    setWindowIcon(appIcon);

    if (!adapterSource.InitSockets()) {
        messages.Show(QStringLiteral("Init Socket Error"), MessageIcon::Exclamation);
        return false;
    }
    FillAdapterList();

    for (int index = 0; index < 3; ++index)
        pageTabs->insertTab(index, new QWidget, LoadString(2000 + index, language));
    scanPage.Create(pageTabs);
    recoveryPage.Create(pageTabs);
    helpPage.Create(pageTabs);
    FitTabsToPages();
    connect(pageTabs, &QTabWidget::currentChanged, this, [this] { ShowPage(pageTabs->currentIndex()); });
    connect(adapterCombo, &QComboBox::currentIndexChanged, this, &CTolverinBootloaderToolDlg::OnAdapterSelChange);
    connect(&adapterChanges, &AdapterChanges::Changed, this, &CTolverinBootloaderToolDlg::RefreshAdapterList);
    SelectRememberedAdapter();
    ShowPage(0);
    return true;
}

void CTolverinBootloaderToolDlg::FillAdapterList()
{
    adapterCombo->addItems(adapters.FillAdapterList(adapterSource));
    adapterCombo->setCurrentIndex(-1);
}

void CTolverinBootloaderToolDlg::RefreshAdapterList()
{
    const bool running = scanPage.Scanning() || recoveryPage.Running();
    const QStringList texts = adapters.FillAdapterList(adapterSource, running ? chosen : std::nullopt);
    const int index = chosen ? adapters.Find(*chosen) : -1;
    {
        // Filling the combo box again is no choice of the user's.
        const QSignalBlocker quiet(adapterCombo);
        adapterCombo->clear();
        adapterCombo->addItems(texts);
        adapterCombo->setCurrentIndex(index);
    }
    // Gone while no page ran: the pages have no adapter until the user picks another.
    if (chosen && index < 0) {
        chosen.reset();
        recoveryPage.ClearAdapter();
        scanPage.ClearAdapter();
    }
}

// The adapter picked last time, when an interface of that name still holds that address;
// nothing otherwise, as at a first start.
void CTolverinBootloaderToolDlg::SelectRememberedAdapter()
{
    const std::optional<Adapter> last = UserSettings::LastAdapter();
    if (!last)
        return;
    for (int index = 0; index < adapters.Count(); ++index) {
        const Adapter& entry = adapters.Entry(index);
        if (entry.name == last->name && entry.address == last->address) {
            adapterCombo->setCurrentIndex(index);
            return;
        }
    }
}

void CTolverinBootloaderToolDlg::FitTabsToPages()
{
    // The templates were drawn for fonts whose 8-point dialog units are a good deal
    // narrower than their 9-point ones. With other fonts a page laid out at its template
    // size can be wider than the tab control; the tab control and the window then grow
    // by the difference, so that nothing on a page is cut off.
    QSize needed = pageTabs->size();
    for (const QWidget* page :
         {static_cast<QWidget*>(&scanPage), static_cast<QWidget*>(&recoveryPage), static_cast<QWidget*>(&helpPage)})
        needed = needed.expandedTo(page->size() + QSize(4, 25));
    const QSize growth = needed - pageTabs->size();
    pageTabs->resize(needed);
    setFixedSize(size() + growth);
}

void CTolverinBootloaderToolDlg::OnAdapterSelChange(int index)
{
    if (index < 0)
        return;
    chosen = adapters.Entry(index);
    recoveryPage.SetAdapter(*chosen);
    scanPage.SetAdapter(*chosen);
    UserSettings::SetLastAdapter(*chosen);
}

void CTolverinBootloaderToolDlg::ShowPage(int index)
{
    // The tab control's client rectangle as left, top, right, bottom with exclusive right
    // and bottom edges, shrunk by 1, 23, 3 and 2 pixels.
    const int left = 0, top = 0, right = pageTabs->width(), bottom = pageTabs->height();
    const QRect page(left + 1, top + 23, (right - 3) - (left + 1), (bottom - 2) - (top + 23));
    if (index < 0 || index > 2)
        return;
    QWidget* const pages[] = {&scanPage, &recoveryPage, &helpPage};
    for (int i = 0; i < 3; ++i) {
        pages[i]->setGeometry(page);
        pages[i]->setVisible(i == index);
        if (i == index)
            pages[i]->raise();
    }
}

void CTolverinBootloaderToolDlg::closeEvent(QCloseEvent* event)
{
    done(QDialog::Rejected);
    event->accept();
}
