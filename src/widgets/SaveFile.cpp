#include "widgets/SaveFile.h"

#include "platform/AtomicWrite.h"
#include "platform/UserSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

std::optional<SaveChoice> DialogSaveFileAsker::Ask(QWidget* parent, const QString& title, const QList<FileType>& types)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    QStringList suffixes;
    for (const FileType& type : types) {
        filters << type.filter;
        suffixes << type.suffix;
    }
    // Each kind of file opens where it was last saved, while that folder is there.
    const QString kind = suffixes.join(u' ');
    const QString lastFolder = UserSettings::SaveFolder(kind);
    if (!lastFolder.isEmpty() && QDir(lastFolder).exists())
        dialog.setDirectory(lastFolder);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(types.value(0).suffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(types.value(int(filters.indexOf(filter))).suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int type = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    const QString path = dialog.selectedFiles().constFirst();
    UserSettings::SetSaveFolder(kind, QFileInfo(path).absolutePath());
    return SaveChoice{path, type};
}

bool SaveFile(const QString& path, const QByteArray& bytes, MessageBoxes& messages, UiLanguage language)
{
    WriteFailure error;
    if (WriteAtomically(path, bytes, &error))
        return true;
    messages.Show(SaveFailedText(path, error, language), MessageIcon::Exclamation);
    return false;
}
