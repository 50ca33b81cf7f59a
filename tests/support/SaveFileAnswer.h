#pragma once
// Answers the tool's "save as" questions instead of a file dialog, for as long as it lives:
// with `choice`, or as a cancelled dialog when there is none. Keeps what each question offered.
#include "platform/SaveFile.h"

#include <QStringList>

#include <optional>

struct SaveFileAnswer {
    std::optional<SaveChoice> choice;
    QStringList titles;
    QList<QStringList> filters;
    SaveFileAsker previous = setSaveFileAsker([this](QWidget*, const QString& title, const QList<FileType>& types) {
        titles << title;
        QStringList offered;
        for (const FileType& type : types)
            offered << type.filter + QLatin1Char(' ') + type.suffix;
        filters << offered;
        return choice;
    });
    SaveFileAnswer() = default;
    SaveFileAnswer(const SaveFileAnswer&) = delete;
    SaveFileAnswer& operator=(const SaveFileAnswer&) = delete;
    ~SaveFileAnswer() { setSaveFileAsker(previous); }
};
