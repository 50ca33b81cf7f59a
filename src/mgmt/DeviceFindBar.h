#pragma once
#include "platform/StringTable.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The bar under the device list that narrows it to the rows containing a text: the text,
// how many rows it leaves of how many, and a button (and Esc) that closes it.
class DeviceFindBar : public QWidget {
    Q_OBJECT
public:
    DeviceFindBar(UiLanguage language, QWidget* parent);

    QLineEdit* Edit() const { return edit; }
    QLabel* Count() const { return count; }
    void SetCount(int shown, int total);

signals:
    void TextChanged(const QString& text);
    void CloseRequested();

private:
    const UiLanguage language;
    QLineEdit* edit = nullptr;
    QLabel* count = nullptr;
};
