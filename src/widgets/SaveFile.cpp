#include "widgets/SaveFile.h"

#include "platform/AtomicWrite.h"

#include <QFileDialog>

#include <algorithm>

std::optional<SaveChoice> DialogSaveFileAsker::Ask(QWidget* parent, const QString& title, const QList<FileType>& types)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const FileType& type : types)
        filters << type.filter;
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(types.value(0).suffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(types.value(int(filters.indexOf(filter))).suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int type = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    return SaveChoice{dialog.selectedFiles().constFirst(), type};
}

bool SaveFile(const QString& path, const QByteArray& bytes, MessageBoxes& messages, UiLanguage language)
{
    QString error;
    if (WriteAtomically(path, bytes, &error))
        return true;
    messages.Show(SaveFailedText(path, error, language), MessageIcon::Exclamation);
    return false;
}
