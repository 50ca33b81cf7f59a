#pragma once
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

// Where the tool's "save as" and "open" questions go: a file dialog in the window; tests
// answer themselves, so that none blocks. A kind of file (the suffixes offered) opens in the
// folder where one was last saved or opened.
class FileAsker {
public:
    virtual ~FileAsker() = default;
    // None when the user cancelled.
    virtual std::optional<SaveChoice> Ask(QWidget* parent, const QString& title, const QList<FileType>& types) = 0;
    // An existing file to read; none when the user cancelled.
    virtual std::optional<QString> AskOpen(QWidget* parent, const QString& title, const QList<FileType>& types) = 0;
};

class DialogFileAsker : public FileAsker {
public:
    std::optional<SaveChoice> Ask(QWidget* parent, const QString& title, const QList<FileType>& types) override;
    std::optional<QString> AskOpen(QWidget* parent, const QString& title, const QList<FileType>& types) override;
};

// Writes `bytes` to `path` as WriteAtomically does. A failure is shown in a warning message box, in `language`; false
// then.
bool SaveFile(const QString& path, const QByteArray& bytes, MessageBoxes& messages, UiLanguage language);
