#pragma once
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QString>

// The tool's messages in real modal message boxes with an OK button and `title`; questions
// with Yes and No in `language`.
class QtMessageBoxes : public MessageBoxes {
public:
    QtMessageBoxes(const QString& title, UiLanguage language)
        : title(title)
        , language(language)
    {
    }
    void Show(const QString& text, MessageIcon icon) override;
    bool Ask(const QString& text) override;

private:
    QString title;
    UiLanguage language;
};
