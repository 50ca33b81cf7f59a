#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A kind of file offered in a save dialog: the filter shown ("CSV files (*.csv)") and the
// suffix a name typed without one gets.
struct FileType {
    QString filter;
    QString suffix;
};

// The file the user chose, and which of the offered types (an index into them).
struct SaveChoice {
    QString path;
    int type = 0;
};

// Every "save as" question of the tool goes through here. A file dialog asks unless a test
// has put in its own answer, so that none blocks.
using SaveFileAsker = std::function<std::optional<SaveChoice>(QWidget* parent, const QString& title,
                                                              const QList<FileType>& types)>;

// Returns the asker that was installed before.
SaveFileAsker setSaveFileAsker(SaveFileAsker asker);

// None when the user cancelled.
std::optional<SaveChoice> AskSaveFile(QWidget* parent, const QString& title, const QList<FileType>& types);

// Writes `bytes` to `path` through a temporary file beside it, renamed over `path` only once
// everything is written: a failure leaves neither a half-written file nor a changed old one.
// A failure is shown in a warning message box; false then.
bool SaveFile(const QString& path, const QByteArray& bytes);
