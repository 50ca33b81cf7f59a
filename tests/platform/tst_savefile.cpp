// The save dialog opens in the folder the same kind of file was last saved in, run after
// run, and elsewhere for another kind or when that folder is gone.
#include "widgets/SaveFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QList<FileType> kList = {{QStringLiteral("CSV (*.csv)"), QStringLiteral("csv")},
                               {QStringLiteral("JSON (*.json)"), QStringLiteral("json")}};
const QList<FileType> kLog = {{QStringLiteral("Text (*.txt)"), QStringLiteral("txt")}};

// Asks as the window does; once the dialog is up, notes the folder it opened in and saves
// as `path`. The folder it opened in.
QString AskAndSave(const QList<FileType>& types, const QString& path)
{
    QString openedIn;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        openedIn = dialog->directory().absolutePath();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, &QDialog::accept);
    });
    DialogFileAsker asker;
    const std::optional<SaveChoice> choice = asker.Ask(nullptr, QStringLiteral("Save"), types);
    return choice && choice->path == path ? openedIn : QStringLiteral("(not saved)");
}

} // namespace

class SaveFileTest : public QObject {
    Q_OBJECT
private slots:
    void opensWhereTheKindWasLastSaved()
    {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QTemporaryDir lists;
        QTemporaryDir logs;
        QVERIFY(AskAndSave(kList, lists.filePath(QStringLiteral("devices.csv"))) != QStringLiteral("(not saved)"));
        QVERIFY(AskAndSave(kLog, logs.filePath(QStringLiteral("recovery.txt"))) != QStringLiteral("(not saved)"));
        // Qt's own dialog would open each where the other was saved last.
        QCOMPARE(AskAndSave(kList, lists.filePath(QStringLiteral("again.json"))), lists.path());
        QCOMPARE(AskAndSave(kLog, logs.filePath(QStringLiteral("again.txt"))), logs.path());
        QCOMPARE(AskAndSave(kList, lists.filePath(QStringLiteral("third.csv"))), lists.path());

        const QString gone = lists.path();
        lists.remove();
        QTemporaryDir other;
        QVERIFY(AskAndSave(kList, other.filePath(QStringLiteral("devices.csv"))) != gone);
    }
};

QTEST_MAIN(SaveFileTest)
#include "tst_savefile.moc"
