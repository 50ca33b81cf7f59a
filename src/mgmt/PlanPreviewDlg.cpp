/*
 * Turns the lines of a plan into a table, one row each, under a summary of how many will change.
 * SetPlan only stores its arguments, so it must come before the dialog opens; OnInitDialog then
 * builds the model from them, and both the view and Lines() read that model.
 */
#include "mgmt/PlanPreviewDlg.h"

#include "platform/StringTable.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace {

// A field of the plan as it goes out; blank where the plan leaves it empty.
QString Planned(const QString& address)
{
    return address == kBlankAddress ? QString() : address;
}

} // namespace

PlanPreviewDlg::PlanPreviewDlg(UiLanguage language, QWidget* parent)
    : TemplateDialog(150, language, parent)
{
}

void PlanPreviewDlg::SetPlan(const QString& file, std::vector<PlanLine> lines)
{
    this->file = file;
    this->lines = std::move(lines);
}

bool PlanPreviewDlg::OnInitDialog()
{
    setWindowTitle(LoadString(2381, language));
    // In the order the cells are added below: the two lists must stay in step.
    const int headers[] = {2100, 2383, 2101, 2102, 2386, 2387, 2388, 2389};
    // Drops the rows of an earlier showing, which would otherwise stay above the new ones.
    model.clear();
    model.setColumnCount(int(std::size(headers)));
    for (int column = 0; column < int(std::size(headers)); ++column)
        model.setHorizontalHeaderItem(column, new QStandardItem(LoadString(headers[column], language)));
    int unchanged = 0;
    int notFound = 0;
    for (const PlanLine& line : lines) {
        const NetworkSettings& planned = line.planned.settings;
        // What the device shows now, and what the plan makes of it.
        const auto change = [&line](const QString& now, const QString& then) {
            // Only a found device whose value differs gets the arrow; one not found shows just the
            // planned value.
            return line.found && now != then ? now + QStringLiteral(" → ") + then : then;
        };
        // Not found is tested first, so it wins over the unchanged flag.
        const int state = !line.found ? 2234 : line.unchanged ? 2384 : 2385;
        unchanged += line.unchanged ? 1 : 0;
        notFound += line.found ? 0 : 1;
        // Blank when the plan does not set management, whatever remoteEnabled holds.
        const QString remote = !planned.setManagement ? QString()
                               : planned.remoteEnabled ? QStringLiteral("enable")
                                                       : QStringLiteral("disable");
        QList<QStandardItem*> cells;
        for (const QString& text : {line.planned.mac.Text(), LoadString(state, language),
                                    change(line.ip, planned.ip), change(line.netmask, planned.netmask),
                                    Planned(planned.gateway), Planned(planned.dns), remote, planned.server})
            cells << new QStandardItem(text);
        // The model takes ownership of the items.
        model.appendRow(cells);
    }
    // The lines to change are the remainder: 10 lines, 3 unchanged and 2 not found, leave 5.
    GetDlgItem<QLabel>(1062)->setText(LoadString(2396, language)
                                          .arg(lines.size())
                                          .arg(QFileInfo(file).fileName())
                                          .arg(qsizetype(lines.size()) - unchanged - notFound)
                                          .arg(unchanged)
                                          .arg(notFound));
    auto* view = GetDlgItem<QTableView>(1061);
    view->setModel(&model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return true;
}
