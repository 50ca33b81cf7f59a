#pragma once
#include "devicelist/AddressPlanRollout.h"
#include "widgets/TemplateDialog.h"

#include <QStandardItemModel>

#include <vector>

// "Apply Address Plan" (template 150): each line of an address plan against the devices
// listed now, before anything is pushed; OK pushes, Cancel pushes nothing.
class PlanPreviewDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit PlanPreviewDlg(UiLanguage language, QWidget* parent = nullptr);

    // The plan's file and its lines, shown at the next DoModal.
    void SetPlan(const QString& file, std::vector<PlanLine> lines);
    const QStandardItemModel& Lines() const { return model; }

protected:
    bool OnInitDialog() override;

private:
    QString file;
    std::vector<PlanLine> lines;
    QStandardItemModel model;
};
