#include "platform/SaveFile.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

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
    {
        QSaveFile file(path);
        // Unbuffered and written until all is out: QSaveFile commits a file whose buffer it
        // could flush only in part (a full disk), and a short write says nothing until the
        // next one fails with the reason.
        if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            qint64 written = 0;
            while (written < bytes.size()) {
                const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
                if (count <= 0)
                    break;
                written += count;
            }
            if (written == bytes.size() && file.commit())
                return true;
        }
        error = file.errorString();
    } // The temporary file, with whatever reached it, goes with `file`.
    messages.Show(LoadString(2213, language).replace(QLatin1String("%s"), QDir::toNativeSeparators(path))
                      + QStringLiteral("\n\n") + error,
                  MessageIcon::Exclamation);
    return false;
}
