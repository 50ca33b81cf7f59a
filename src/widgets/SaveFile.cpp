/*
 * Asks the user for a path to open or save, and writes bytes to a given path. Both questions set
 * up their dialog through Prepare, which starts in the folder remembered for the offered suffixes,
 * and they store the chosen file's folder after the user accepts. Cancelling leaves the remembered
 * folder as it was. Ask writes nothing itself; that is left to SaveFile.
 */
#include "widgets/SaveFile.h"

#include "platform/AtomicWrite.h"
#include "platform/UserSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

// The kind of file the types make: the folder it was last saved or opened in is kept under it.
QString Kind(const QList<FileType>& types)
{
    QStringList suffixes;
    for (const FileType& type : types)
        suffixes << type.suffix;
    // Suffixes "csv" and "txt" give the key "csv txt"; the same types in another order give a
    // different key.
    return suffixes.join(u' ');
}

// A file dialog for `types`, in the folder where their kind was last saved or opened, while
// that folder is there.
void Prepare(QFileDialog& dialog, const QList<FileType>& types)
{
    const QString lastFolder = UserSettings::SaveFolder(Kind(types));
    if (!lastFolder.isEmpty() && QDir(lastFolder).exists())
        dialog.setDirectory(lastFolder);
    QStringList filters;
    for (const FileType& type : types)
        filters << type.filter;
    dialog.setNameFilters(filters);
}

} // namespace

std::optional<QString> DialogFileAsker::AskOpen(QWidget* parent, const QString& title, const QList<FileType>& types)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    Prepare(dialog, types);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    UserSettings::SetSaveFolder(Kind(types), QFileInfo(path).absolutePath());
    return path;
}

std::optional<SaveChoice> DialogFileAsker::Ask(QWidget* parent, const QString& title, const QList<FileType>& types)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    Prepare(dialog, types);
    // Prepare adds one filter per type in order, so an index in this list is also an index into
    // `types`.
    const QStringList filters = dialog.nameFilters();
    dialog.setDefaultSuffix(types.value(0).suffix);
    // The suffix must follow the filter, or a name typed without one would keep the first type's
    // suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(types.value(int(filters.indexOf(filter))).suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf gives -1 for a filter not in the list; that counts as type 0.
    const int type = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
    const QString path = dialog.selectedFiles().constFirst();
    UserSettings::SetSaveFolder(Kind(types), QFileInfo(path).absolutePath());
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
