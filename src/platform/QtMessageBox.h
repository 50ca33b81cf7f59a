#pragma once
#include "platform/MessageBox.h"

#include <QString>

// The tool's messages in real modal message boxes with an OK button and `title`.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(const QString& title)
        : title(title)
    {
    }
    void Show(const QString& text, MessageIcon icon) override;

private:
    QString title;
};
