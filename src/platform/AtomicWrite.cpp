#include "platform/AtomicWrite.h"

#include <QDir>
#include <QSaveFile>

QString SaveFailedText(const QString& path, const QString& error, UiLanguage language)
{
    return LoadString(2213, language).replace(QLatin1String("%s"), QDir::toNativeSeparators(path))
           + QStringLiteral("\n\n") + error;
}

bool WriteAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered and written until all is out: QSaveFile commits a file whose buffer it could
    // flush only in part (a full disk), and a short write says nothing until the next one
    // fails with the reason.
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
    *error = file.errorString();
    // The temporary file, with whatever reached it, goes with `file`.
    return false;
}
